// Password sources of the command-line tools.
#include "apps/common/passwords.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tarvel {

namespace {

// Why a first line could not be taken.
enum class LineStatus { kRead, kUnreadable, kTooLong };

// First line of the descriptor `fd`, without its CR LF or LF, read a byte at a time: no
// stdio buffer keeps a copy of it, and nothing after the line is consumed. The string has
// its room reserved first, so that no reallocation leaves a copy in freed memory.
LineStatus ReadFirstLine(int fd, std::string* line) {
  line->clear();
  line->reserve(kMaxPasswordLine + 2);
  for (;;) {
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineStatus::kUnreadable;
    if (n == 0 || c == '\n') break;
    if (line->size() > kMaxPasswordLine) {  // one more for a CR before the LF
      *static_cast<volatile char*>(&c) = 0;
      return LineStatus::kTooLong;
    }
    line->push_back(c);
    *static_cast<volatile char*>(&c) = 0;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line->size() > kMaxPasswordLine ? LineStatus::kTooLong : LineStatus::kRead;
}

// The terminal while a password is asked for: an interrupt then puts its settings back (echo
// on) before the program ends as the signal would end it.
int g_promptTty = -1;
termios g_promptSaved;
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreTerminalAndReraise(int sig) {
  if (g_promptTty >= 0) {
    tcsetattr(g_promptTty, TCSANOW, &g_promptSaved);
    (void)!write(g_promptTty, "\n", 1);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Reads one line from the terminal `tty` (without echo) after writing `prompt`; a line
// longer than kMaxPasswordLine is taken as nothing typed.
void AskLine(int tty, const std::string& prompt, std::string* line) {
  (void)!write(tty, prompt.data(), prompt.size());
  const LineStatus status = ReadFirstLine(tty, line);
  (void)!write(tty, "\n", 1);
  if (status != LineStatus::kRead) WipeString(*line);
}

}  // namespace

void HoldSecrets() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void WipeBytes(void* p, size_t n) {
  volatile char* c = static_cast<char*>(p);
  for (size_t i = 0; i < n; ++i) c[i] = 0;
}

void WipeString(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

PasswordSource::PasswordSource(std::string file, bool fromStdin)
    : m_file(std::move(file)), m_fromStdin(fromStdin) {}

PasswordSource::~PasswordSource() { WipeString(m_password); }

bool PasswordSource::Prepare(std::string* error) {
  auto firstLine = [&](int fd, const std::string& what) {
    const LineStatus status = ReadFirstLine(fd, &m_password);
    if (status == LineStatus::kTooLong) {
      WipeString(m_password);
      *error =
          what + ": its first line is longer than " + std::to_string(kMaxPasswordLine) + " bytes";
      return false;
    }
    if (status == LineStatus::kUnreadable || m_password.empty()) {
      WipeString(m_password);
      *error = what + (status == LineStatus::kUnreadable ? std::string(": ") + strerror(errno)
                                                         : ": its first line is empty");
      return false;
    }
    return true;
  };
  if (!m_file.empty()) {
    HoldSecrets();
    const int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *error = "password file " + m_file + ": " + strerror(errno);
      return false;
    }
    const bool ok = firstLine(fd, "password file " + m_file);
    close(fd);
    if (!ok) return false;
    m_have = true;
    m_origin = "the password file";
  } else if (m_fromStdin) {
    HoldSecrets();
    if (!firstLine(0, "standard input (--password-stdin)")) return false;
    m_have = true;
    m_origin = "standard input";
  } else if (const char* env = getenv(kPasswordEnvironment); env != nullptr && *env != '\0') {
    HoldSecrets();
    m_password = env;
    m_have = true;
    m_origin = "$TARVEL_PASSWORD";
  }
  return true;
}

void PasswordSource::SetPrompt(std::string prompt, bool confirm) {
  m_prompt = std::move(prompt);
  m_confirm = confirm;
}

const char* PasswordSource::Get() {
  if (m_have) return m_password.c_str();
  if (m_asked) return nullptr;
  m_asked = true;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios saved{};
  if (tty < 0 || tcgetattr(tty, &saved) != 0) {
    if (tty >= 0) close(tty);
    m_missingReason = "no password given, and no terminal to ask on";
    return nullptr;
  }
  HoldSecrets();
  g_promptSaved = saved;
  g_promptTty = tty;
  struct sigaction onSignal {
  }, old[std::size(kPromptSignals)];
  onSignal.sa_handler = RestoreTerminalAndReraise;
  sigemptyset(&onSignal.sa_mask);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i) {
    sigaction(kPromptSignals[i], nullptr, &old[i]);
    // A signal the program was started with ignored (nohup) stays ignored.
    if (old[i].sa_handler != SIG_IGN) sigaction(kPromptSignals[i], &onSignal, nullptr);
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  tcsetattr(tty, TCSAFLUSH, &quiet);
  // Two answers that differ are a typing error: asked again, three tries in all.
  constexpr int kTries = 3;
  bool differ = false;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    if (attempt > 1) {
      const char again[] = "The two passwords differ; once more.\n";
      (void)!write(tty, again, sizeof again - 1);
    }
    AskLine(tty, m_prompt, &m_password);
    std::string confirmation;
    if (m_confirm && !m_password.empty()) AskLine(tty, "Once more, to be sure: ", &confirmation);
    differ = m_confirm && !m_password.empty() && confirmation != m_password;
    WipeString(confirmation);
    if (!differ) break;
    WipeString(m_password);
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i)
    sigaction(kPromptSignals[i], &old[i], nullptr);
  g_promptTty = -1;
  close(tty);
  if (m_password.empty() || differ) {
    WipeString(m_password);
    m_missingReason = differ ? "the two passwords typed differ" : "no password typed";
    return nullptr;
  }
  m_have = true;
  m_typed = true;
  m_origin = "the terminal";
  return m_password.c_str();
}

const char* PasswordSource::AskAgain() {
  if (!m_typed) return nullptr;
  WipeString(m_password);
  m_have = m_asked = m_typed = false;
  return Get();
}

}  // namespace tarvel
