// Runs the built tarvel-protect for the application tests.
#include "apps/run_protect.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/temp_dir.h"

extern char** environ;

namespace tarvel::testing {

pid_t StartProtect(const std::vector<std::string>& runArgs, const std::string& stdinText,
                   const std::vector<std::string>& runEnv, const std::string& dir) {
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
  const std::string program = std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-protect";
  std::vector<std::string> args = {program};
  args.insert(args.end(), runArgs.begin(), runArgs.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "TARVEL_PASSWORD=", 16) == 0 || strncmp(*e, "TARVEL_CONFIG=", 14) == 0)
      continue;
    env.push_back(*e);
  }
  env.insert(env.end(), runEnv.begin(), runEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  int fdIn = open(in.c_str(), O_RDONLY);
  int fdOut = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int fdErr = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
  dup2(fdIn, 0);
  dup2(fdOut, 1);
  dup2(fdErr, 2);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

RunResult RunProtect(const std::vector<std::string>& args, const std::string& stdinText,
                     const std::vector<std::string>& env) {
  TempDir dir;
  RunResult r;
  pid_t pid = StartProtect(args, stdinText, env, dir.path());
  if (pid < 0) return r;
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFileBytes(dir.File("out"));
  r.err = ReadFileBytes(dir.File("err"));
  return r;
}

}  // namespace tarvel::testing
