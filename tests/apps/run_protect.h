// Runs the built tarvel-protect for the application tests, as a child process of the test.
#pragma once

#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "apps/run_print.h"
#include "source/crypt_test_support.h"
#include "support/temp_dir.h"

namespace tarvel::testing {

/// What a child is given besides its arguments and environment: limits, standard output
/// and signals as a shell would set them up.
struct ChildSetup {
  const char* stdoutPath = nullptr;  ///< standard output goes here (e.g. "/dev/full")
  bool closeStdout = false;          ///< standard output is closed
  long long fileSizeLimit = -1;      ///< RLIMIT_FSIZE in bytes (ulimit -f), or -1
  std::vector<int> ignoredSignals;   ///< ignored when it starts, as nohup does
  int uid = -1;                      ///< the user it runs as (needs root), or -1
  /// A tmpfs of `tmpfsBytes` mounted on this folder in a mount namespace of the child's own
  /// (needs root; the child exits 126 when it cannot), or "".
  std::string tmpfsAt;
  size_t tmpfsBytes = 0;
};

/// The exit status of a child whose ChildSetup could not be made (no tmpfs, for instance).
constexpr int kSetupFailed = 126;

/// Starts build/bin/tarvel-protect with `args` in a session of its own (no controlling
/// terminal, so no password is ever asked for), `stdinText` on standard input (kept in
/// `dir`), TARVEL_PASSWORD and TARVEL_CONFIG removed from the environment and `env`
/// ("NAME=value") added. Standard output and error go to `dir`/out and `dir`/err.
/// Returns the child's pid, or -1.
pid_t StartProtect(const std::vector<std::string>& args, const std::string& stdinText,
                   const std::vector<std::string>& env, const std::string& dir,
                   const ChildSetup& setup = {});

/// Starts tarvel-protect with `args` on a new pseudo-terminal, its controlling terminal,
/// with the environment as StartProtect makes it. `*master` receives the terminal's master
/// side (what the child writes, and where to type). Returns the child's pid, or -1.
pid_t StartProtectOnTerminal(const std::vector<std::string>& args,
                             const std::vector<std::string>& env, int* master);

/// Reads from `fd` until `text` has been seen or the other side closes (or nothing comes
/// for 20 seconds); appends what was read to `*seen`. True when `text` was seen.
bool ReadUntil(int fd, const std::string& text, std::string* seen);

/// True when `file` is the protected image of `text` under `password`, with the marker
/// byte the file has.
inline bool IsProtectedImageOf(const std::string& file, const std::string& password,
                               const std::string& text) {
  return !file.empty() &&
         file == ReferenceProtected(password, text, static_cast<unsigned char>(file[0]));
}

/// Waits, without a timed sleep deciding anything, until `ready` holds (true) or the child
/// has ended (false; its status is then gone).
template <typename F>
bool WaitUntil(pid_t child, F ready) {
  for (;;) {
    if (ready()) return true;
    int raw;
    if (waitpid(child, &raw, WNOHANG) == child) return false;
    sched_yield();
  }
}

/// True when a run's private folder in the temporary folder `tmp` holds a file with bytes.
bool ATempFileFills(const TempDir& tmp);

/// Runs tarvel-protect to its end.
RunResult RunProtect(const std::vector<std::string>& args, const std::string& stdinText = "",
                     const std::vector<std::string>& env = {}, const ChildSetup& setup = {});

}  // namespace tarvel::testing
