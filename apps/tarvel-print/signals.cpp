// Removing tarvel-print's private files when a signal ends it.
#include "apps/tarvel-print/signals.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tarvel::print {

namespace {

constexpr int kSlots = 6;
constexpr size_t kRemovedInTheHandler = 256;  // files; more are left to a child process
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
  volatile sig_atomic_t active;
  bool single;  // `dir` is a file of its own
  size_t count;
  size_t dirLength;
  char dir[PATH_MAX];
};

// Plain data, no constructor: zero-initialised before main.
Slot g_removeOnSignal[kSlots];

// Writes `dir`/`n` into `out` (PATH_MAX + 24 bytes) without the library (async-signal-safe).
void NumberedName(const Slot& s, size_t n, char* out) {
  memcpy(out, s.dir, s.dirLength);
  char digits[24];
  int d = 0;
  do {
    digits[d++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  char* p = out + s.dirLength;
  *p++ = '/';
  while (d > 0) *p++ = digits[--d];
  *p = '\0';
}

void OnSignal(int sig) {
  const int savedErrno = errno;
  // Said at once; on a terminal, over the progress line that may be there.
  static const char kSaid[] = "\r\033[Ktarvel-print: interrupted\n";
  termios terminal;
  const size_t skip = tcgetattr(STDERR_FILENO, &terminal) == 0 ? 0 : 4;
  if (write(STDERR_FILENO, kSaid + skip, sizeof kSaid - 1 - skip) < 0) {
  }
  size_t files = 0;
  for (Slot& s : g_removeOnSignal) {
    if (!s.active) continue;
    if (s.single) {
      unlink(s.dir);
    } else {
      files += s.count;
    }
  }
  // Thousands of files (the snapshots of a large project) take seconds to remove on a busy
  // disk: a child process removes them, and the program ends at once. A few are removed
  // here. _Fork, unlike fork, may be called in a handler.
  const pid_t remover = files > kRemovedInTheHandler ? _Fork() : -1;
  if (remover <= 0) {
    for (Slot& s : g_removeOnSignal) {
      if (!s.active || s.single) continue;
      char name[PATH_MAX + 24];
      for (size_t n = 0; n < s.count; ++n) {
        NumberedName(s, n, name);
        unlink(name);
      }
      rmdir(s.dir);
    }
    if (remover == 0) _exit(0);
  }
  errno = savedErrno;
  // SA_RESETHAND restored the default action: the signal, raised again, ends the process
  // once this handler returns, with the status a shell expects.
  raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

namespace {

int TakeSlot(const std::string& dir, size_t count, bool single) {
  if (dir.empty() || dir.size() >= PATH_MAX) return -1;
  SignalsHeld held;  // the handler never sees a half-written slot
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_removeOnSignal[i];
    if (s.active) continue;
    memcpy(s.dir, dir.c_str(), dir.size() + 1);
    s.dirLength = dir.size();
    s.count = count;
    s.single = single;
    s.active = 1;
    return i;
  }
  return -1;
}

}  // namespace

int RemoveOnSignal(const std::string& dir, size_t count) { return TakeSlot(dir, count, false); }

int RemoveFileOnSignal(const std::string& path) { return TakeSlot(path, 0, true); }

void RemoveOnSignalDone(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  SignalsHeld held;
  g_removeOnSignal[slot].active = 0;
}

bool SignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int sig : kSignals) {
    if (sigismember(&pending, sig) == 1) return true;
  }
  return false;
}

void IgnoreSignalsFromNowOn() {
  for (int sig : kSignals) signal(sig, SIG_IGN);  // a pending one is discarded
}

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &m_old);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }

}  // namespace tarvel::print
