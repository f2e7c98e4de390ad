// git asked about the sources' work tree, as a program: no shell, no option from a path.
#include "apps/tarvel-print/review/revision.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "apps/common/escaped_name.h"
#include "apps/tarvel-print/inputs/encoding.h"

extern char** environ;

namespace tarvel::print {

namespace {

// What a run of git gave.
struct GitRun {
  int status = -1;  // exit status; -1: it could not run or a signal ended it
  std::string out, err;
};

// The environment of git: ours, without what would point it at another repository or
// index, in the C locale, taking no optional locks (describe would else refresh the index).
std::vector<std::string> GitEnvironment() {
  static const char* const kDropped[] = {
      "GIT_DIR=",        "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_OBJECT_DIRECTORY=",
      "GIT_COMMON_DIR=", "GIT_NAMESPACE=", "LC_ALL=",         "GIT_OPTIONAL_LOCKS="};
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    bool drop = false;
    for (const char* d : kDropped) drop = drop || strncmp(*e, d, strlen(d)) == 0;
    if (!drop) env.emplace_back(*e);
  }
  env.emplace_back("LC_ALL=C");
  env.emplace_back("GIT_OPTIONAL_LOCKS=0");
  return env;
}

// Runs git in `folder` with `args`. The folder is the value of -C, so a name that begins
// with '-' is never read as an option; the tree's file-system monitor (a command its
// configuration may name) is switched off.
GitRun RunGit(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"git", "-c", "core.fsmonitor=false", "-C", folder};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = GitEnvironment();
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  GitRun run;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]), close(err[0]);
    run.err = strerror(spawned);
    return run;
  }
  // Both pipes at once, so that neither fills while the other is waited on.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int pending = 2;  // pipes not yet at their end
  while (pending > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --pending;
      } else {
        into[i]->append(buffer, static_cast<size_t>(n));
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// Why git failed, for a message: its first line of complaint, else that it did not run.
std::string GitFailure(const GitRun& run) {
  if (run.status < 0 && run.out.empty()) {
    return "git could not be run" + (run.err.empty() ? std::string() : ": " + run.err);
  }
  const std::string line = FirstLine(run.err);
  return line.empty() ? "git failed" : line;
}

}  // namespace

bool DescribeWorkTree(const std::vector<std::string>& sources, WorkTreeRevision* out,
                      std::string* error) {
  *out = WorkTreeRevision{};
  if (sources.empty()) {
    *error = "no sources";
    return false;
  }
  const std::string folder = FolderOf(sources.front());
  const GitRun top = RunGit(folder, {"rev-parse", "--show-toplevel"});
  if (top.status != 0) {
    *error = "--revision auto: " + sources.front() + " lies in no git work tree (" +
             GitFailure(top) + ")";
    return false;
  }
  const std::string tree = RealPath(FirstLine(top.out));
  if (tree.empty()) {
    *error = "--revision auto: the work tree " + FirstLine(top.out) + " cannot be found";
    return false;
  }
  const GitRun tracked = RunGit(tree, {"ls-files", "-z", "--cached", "--full-name"});
  if (tracked.status != 0) {
    *error = "--revision auto: " + GitFailure(tracked);
    return false;
  }
  std::set<std::string, std::less<>> known;
  for (size_t at = 0; at < tracked.out.size();) {
    const size_t end = tracked.out.find('\0', at);
    known.insert(tracked.out.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const std::string prefix = tree == "/" ? "/" : tree + "/";
  for (const std::string& source : sources) {
    const std::string real = RealPath(source);
    if (!real.starts_with(prefix)) {
      *error = "--revision auto: " + source + " is not in the work tree " + tree +
               " of the first source; give the revision with --revision TEXT";
      return false;
    }
    if (!known.contains(std::string_view(real).substr(prefix.size()))) {
      out->untracked.push_back(source);
    }
  }
  const GitRun describe = RunGit(tree, {"describe", "--always", "--dirty"});
  out->describe = FirstLine(describe.out);
  if (describe.status != 0 || out->describe.empty()) {
    *error = "--revision auto: " + GitFailure(describe);
    return false;
  }
  out->dirty = out->describe.ends_with("-dirty") || !out->untracked.empty();
  return true;
}

std::string ShownRevision(const WorkTreeRevision& r) {
  if (r.dirty && !r.describe.ends_with("-dirty")) return r.describe + "-dirty";
  return r.describe;
}

bool ResolveRevision(const std::string& asked, const std::vector<std::string>& sources,
                     int fallback, std::string* shown) {
  *shown = ShownName(asked, fallback);
  if (asked != "auto") return true;
  WorkTreeRevision tree;
  std::string error;
  if (!DescribeWorkTree(sources, &tree, &error)) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return false;
  }
  *shown = ShownName(ShownRevision(tree), fallback);
  for (const std::string& path : tree.untracked) {
    PrintEscaped(stderr, "tarvel-print: %s: warning: not tracked by git, so in no commit\n",
                 path.c_str());
  }
  if (tree.dirty) {
    PrintEscaped(stderr,
                 "tarvel-print: warning: the sources' work tree is dirty (changes not "
                 "committed): the listing says revision %s\n",
                 shown->c_str());
  }
  return true;
}

}  // namespace tarvel::print
