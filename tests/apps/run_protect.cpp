// Runs the built tarvel-protect for the application tests.
#include "apps/run_protect.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/temp_dir.h"

// Starts the built program in a child process, either with files for its streams or on a
// pseudo-terminal, and collects what it did. Arguments and environment are prepared before the
// fork, and the child then applies the requested restrictions and execs. RunProtect does a whole
// run and waits for it, while the two start functions return at once and leave the waiting to the
// caller. The remaining helpers watch a run in progress, through its terminal or its temporary
// files.
extern char** environ;

namespace tarvel::testing {

namespace {

// The program, its arguments and its environment, made before a fork so that the child
// only has to exec.
class Command {
 public:
  Command(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    m_args = {std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-protect"};
    m_args.insert(m_args.end(), args.begin(), args.end());
    for (char** e = environ; *e != nullptr; ++e) {
      // The equals sign is part of the comparison, so only these exact names are dropped and the
      // run does not depend on the tester's own settings.
      if (strncmp(*e, "TARVEL_PASSWORD=", 16) == 0 || strncmp(*e, "TARVEL_CONFIG=", 14) == 0)
        continue;
      m_env.push_back(*e);
    }
    m_env.insert(m_env.end(), env.begin(), env.end());
    // Pointers are taken only once the strings are complete. Growing the vectors later would leave
    // them dangling, and a copied Command would still point into the original.
    for (std::string& a : m_args) m_argv.push_back(a.data());
    m_argv.push_back(nullptr);
    for (std::string& e : m_env) m_envp.push_back(e.data());
    m_envp.push_back(nullptr);
  }
  [[noreturn]] void Exec() {
    execve(m_argv[0], m_argv.data(), m_envp.data());
    _exit(127);
  }

 private:
  std::vector<std::string> m_args, m_env;
  std::vector<char*> m_argv, m_envp;
};

}  // namespace

// Returns the child's process id, or -1 when the input file could not be written or the fork
// failed. The caller must reap the child before relying on the files in dir.
pid_t StartProtect(const std::vector<std::string>& runArgs, const std::string& stdinText,
                   const std::vector<std::string>& runEnv, const std::string& dir,
                   const ChildSetup& setup) {
  const std::string in = dir + "/stdin";
  const std::string outPath = dir + "/out";
  const std::string errPath = dir + "/err";
  {
    int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (!stdinText.empty() &&
        write(fd, stdinText.data(), stdinText.size()) != static_cast<ssize_t>(stdinText.size())) {
      close(fd);
      return -1;
    }
    close(fd);
  }
  // Everything the child needs is made before fork.
  Command command(runArgs, runEnv);
  const std::string tmpfsOptions = "size=" + std::to_string(setup.tmpfsBytes);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // A new session has no controlling terminal, so the program cannot ask for a password there.
  setsid();
  int fdIn = open(in.c_str(), O_RDONLY);
  int fdOut = setup.stdoutPath != nullptr
                  ? open(setup.stdoutPath, O_WRONLY)
                  : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int fdErr = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
  dup2(fdIn, 0);
  dup2(fdOut, 1);
  dup2(fdErr, 2);
  if (setup.closeStdout) close(1);
  // The mount happens in a namespace of its own, made private first so that it does not spread to
  // the rest of the system. It needs privileges, so it must come before the change of user.
  if (!setup.tmpfsAt.empty() &&
      (unshare(CLONE_NEWNS) != 0 ||
       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
       mount("tarvel-test", setup.tmpfsAt.c_str(), "tmpfs", 0, tmpfsOptions.c_str()) != 0))
    _exit(kSetupFailed);
  // Zero is a real limit, under which no file can grow; a negative value means none.
  if (setup.fileSizeLimit >= 0) {
    rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit),
                    static_cast<rlim_t>(setup.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  for (int sig : setup.ignoredSignals) signal(sig, SIG_IGN);
  // Groups go first, then the group, then the user, because after setuid the process may no longer
  // change the others. The same number serves as user and group.
  if (setup.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(setup.uid)) != 0 ||
                         setuid(static_cast<uid_t>(setup.uid)) != 0))
    _exit(kSetupFailed);
  command.Exec();
}

pid_t StartProtectOnTerminal(const std::vector<std::string>& args,
                             const std::vector<std::string>& env, int* master) {
  Command command(args, env);
  // The child gets the terminal as its three standard streams and as its controlling terminal, so
  // it can prompt. The caller talks to it through master.
  pid_t pid = forkpty(master, nullptr, nullptr, nullptr);
  if (pid != 0) return pid;
  command.Exec();
}

bool ReadUntil(int fd, const std::string& text, std::string* seen) {
  for (;;) {
    // The whole text so far is searched, so a match split over two reads is found, but so is one
    // left from an earlier call.
    if (seen->find(text) != std::string::npos) return true;
    pollfd p = {fd, POLLIN, 0};
    // The 20 seconds apply to each wait, not to the whole call.
    if (poll(&p, 1, 20000) <= 0) return false;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // On Linux, reading the master fails with EIO once the other side is closed, so an error
    // counts as the end.
    if (n <= 0) return seen->find(text) != std::string::npos;
    seen->append(buffer, static_cast<size_t>(n));
  }
}

// Takes one look at the files one folder below tmp. A file that vanishes before stat counts as not
// filled.
bool ATempFileFills(const TempDir& tmp) {
  for (const std::string& folder : tmp.Names())
    for (const std::string& name : Listing(tmp.File(folder))) {
      struct stat st;
      if (stat((tmp.File(folder) + "/" + name).c_str(), &st) == 0 && st.st_size > 0) return true;
    }
  return false;
}

RunResult RunProtect(const std::vector<std::string>& args, const std::string& stdinText,
                     const std::vector<std::string>& env, const ChildSetup& setup) {
  TempDir dir;
  RunResult r;
  pid_t pid = StartProtect(args, stdinText, env, dir.path(), setup);
  if (pid < 0) return r;
  int raw = 0;
  // A signal can interrupt the wait, and giving up then would read the outputs of a program still
  // running.
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFileBytes(dir.File("out"));
  r.err = ReadFileBytes(dir.File("err"));
  return r;
}

}  // namespace tarvel::testing
