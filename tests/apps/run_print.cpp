// Runs the built tarvel-print for the application tests.
#include "apps/run_print.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace tarvel::testing {

namespace {

// In the sanitizer build tarvel-print runs under LeakSanitizer too; fontconfig's own
// configuration, which it keeps for the process, is the one thing not reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string LeakOptions() {
  // The full unwinder is slower but gets through library frames built without frame pointers,
  // which the suppressions need to match. The list of matched suppressions is turned off because
  // it would land in the captured standard error.
  return std::string("LSAN_OPTIONS=suppressions=") + TARVEL_TEST_SOURCE_DIR +
         "/tests/lsan-fontconfig.supp:fast_unwind_on_malloc=0:print_suppressions=0";
}

}  // namespace

std::string ProgramEnvironment() {
  return kSanitized ? "env " + ShellQuote(LeakOptions()) + " " : "";
}

std::string SourcePath(const std::string& relative) {
  return std::string(TARVEL_TEST_SOURCE_DIR) + "/" + relative;
}

// Builds one shell command and runs it to the end, with the input and both outputs as files in a
// temporary folder. The parts are joined so that a failed limit or folder change keeps the program
// from starting.
RunResult RunPrint(const std::vector<std::string>& args, const std::string& stdinText,
                   const std::vector<std::string>& env, const std::string& cwd, int timeoutSeconds,
                   long fileSizeLimit) {
  TempDir dir;
  const std::string in = dir.Write("stdin", stdinText);
  std::string cmd;
  // A write past the limit fails with EFBIG (SIGXFSZ ignored); the shell counts 512 bytes.
  if (fileSizeLimit > 0) {
    // The division rounds down: 1000 bytes become 1 block, so 512 bytes, and less than 512 becomes
    // 0. The limit also holds for the captured output files.
    cmd += "trap '' XFSZ; ulimit -f " + std::to_string(fileSizeLimit / 512) + " && ";
  }
  if (!cwd.empty()) cmd += "cd " + ShellQuote(cwd) + " && ";
  // The caller's entries follow these on the command line, so they can set the password again or
  // replace TMPDIR.
  cmd += "env -u TARVEL_PASSWORD TMPDIR=" + ShellQuote(dir.path());
  if (kSanitized) cmd += " " + ShellQuote(LeakOptions());
  for (const std::string& e : env) cmd += " " + ShellQuote(e);
  // setsid: no controlling terminal, so a missing password is never asked for.
  if (timeoutSeconds > 0) cmd += " timeout -s KILL " + std::to_string(timeoutSeconds);
  // The -w makes setsid wait and pass on the exit status in case it has to fork.
  cmd += " setsid -w " + ShellQuote(std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-print");
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " <" + ShellQuote(in) + " >" + ShellQuote(dir.File("out")) + " 2>" +
         ShellQuote(dir.File("err"));
  const int raw = system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  r.out = ReadFileBytes(dir.File("out"));
  r.err = ReadFileBytes(dir.File("err"));
  return r;
}

PausedPrint::PausedPrint(const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::string>& env) {
  char pattern[] = "/tmp/tarvel-paused-XXXXXX";
  // The name /tmp stands for failure here, and the destructor must never remove it.
  m_dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  m_tmp = m_dir + "/tmp";
  // An early return leaves the process id and socket at -1, so the other methods do nothing and
  // Wait() gives a default result.
  if (m_dir == "/tmp" || mkdir(m_tmp.c_str(), 0700) != 0) return;
  int pair[2];
  // Both ends close on exec. The copy made on descriptor 3 lacks that flag, so it is the one the
  // program keeps.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  const std::string program = std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-print";
  const std::string out = m_dir + "/out", err = m_dir + "/err";
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::string leakOptions = LeakOptions();
  std::vector<std::string> envStrings = env;
  std::vector<char*> argv;
  // The pointers refer into the strings, so argStrings must not change from here until the exec.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    // The child: the seam on descriptor 3, no terminal, output into the folder.
    dup2(pair[1], 3);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    setsid();
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    unsetenv("TARVEL_PASSWORD");
    setenv("TARVEL_PRINT_TEST_PAUSE_FD", "3", 1);
    setenv("TMPDIR", m_tmp.c_str(), 1);  // its own: what is left there is the program's
    if (kSanitized) putenv(leakOptions.data());
    // putenv keeps the pointer and makes no copy, so these strings must live until execv. Coming
    // last, they override the settings above.
    for (std::string& e : envStrings) putenv(e.data());
    // An ignored signal stays ignored across exec, so without this Signal() might have no effect
    // under a runner that ignores it.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execv(program.c_str(), argv.data());
    // Reached only when exec fails. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  // With this end still open here, WaitForPause() would block forever after the program ended, as
  // it would never see the end of the stream.
  close(pair[1]);
  m_socket = pair[0];
}

PausedPrint::~PausedPrint() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_socket >= 0) close(m_socket);
  std::string cmd = "rm -rf '" + m_dir + "'";
  if (m_dir != "/tmp" && system(cmd.c_str()) != 0) {
  }
}

std::string PausedPrint::WaitForPause() {
  std::string line;
  char c;
  while (m_socket >= 0) {
    // One byte at a time, so nothing after the newline is taken from the next pause's line.
    ssize_t n = read(m_socket, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    if (c == '\n') return line;
    line.push_back(c);
  }
  return "";
}

void PausedPrint::Continue() {
  if (m_socket >= 0 && write(m_socket, "g", 1) != 1) {
  }
}

void PausedPrint::Signal(int sig) {
  if (m_pid > 0) kill(m_pid, sig);
}

RunResult PausedPrint::Wait() {
  RunResult r;
  if (m_socket >= 0) close(m_socket);  // a later pause finds the seam closed and goes on
  m_socket = -1;
  int raw = 0;
  if (m_pid <= 0 || waitpid(m_pid, &raw, 0) != m_pid) return r;
  // The process is reaped, so its number may be reused. Clearing it keeps Signal() and the
  // destructor from hitting another process.
  m_pid = -1;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  r.out = ReadFileBytes(m_dir + "/out");
  r.err = ReadFileBytes(m_dir + "/err");
  return r;
}

// The options go in unquoted so that several can be given in one string. A failed conversion
// returns a marker text, which shows up in a failing comparison.
std::string PdfText(const std::string& pdf, const std::string& options) {
  TempDir dir;
  const std::string cmd =
      "pdftotext " + options + " " + ShellQuote(pdf) + " " + ShellQuote(dir.File("text"));
  if (system(cmd.c_str()) != 0) return "<pdftotext failed>";
  return ReadFileBytes(dir.File("text"));
}

}  // namespace tarvel::testing
