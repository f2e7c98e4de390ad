// Handing the finished PDF to the system's printing (lp).
#include "apps/tarvel-print/output/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "apps/common/escaped_name.h"

// Passes a finished PDF to the lp command and reports where it went. PrintFinishedPdf gets a
// descriptor from the output device, so the device's Finish must have succeeded first, and closes
// it whatever happens. SendToPrinter makes that descriptor lp's standard input, collects lp's
// standard output through a pipe and waits for its exit status. Only after a clean exit is the
// answer parsed for the request and queue that the final message names.
extern char** environ;

namespace tarvel::print {

namespace {

// lp's answer: "request id is office-12 (1 file(s))".
void ReadRequest(const std::string& said, PrintedJob* job) {
  static constexpr char kIntro[] = "request id is ";
  const size_t at = said.find(kIntro);
  if (at == std::string::npos) return;
  // sizeof counts the closing NUL, hence the -1. For "request id is office-12 (1 file(s))" start
  // is 14 and end 23, which gives "office-12".
  const size_t start = at + sizeof kIntro - 1;
  const size_t end = said.find_first_of(" \n", start);
  job->request = said.substr(start, end == std::string::npos ? end : end - start);
  // The last dash is the one before the job number: "front-office-12" belongs to the queue
  // "front-office".
  const size_t dash = job->request.rfind('-');
  if (dash != std::string::npos && dash > 0) job->queue = job->request.substr(0, dash);
}

// The job's name as a single line of printable text.
std::string JobName(const std::string& title) {
  std::string name = title;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return name;
}

}  // namespace

bool SendToPrinter(int pdf, const std::string& printer, const std::string& title, PrintedJob* job,
                   std::string* error) {
  *job = PrintedJob{};
  std::vector<std::string> args = {"lp"};
  if (!printer.empty()) args.push_back("-d" + printer);
  if (!title.empty()) args.push_back("-t" + JobName(title));
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must not change or grow until the spawn
  // is done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int said[2];
  // Close-on-exec keeps the pipe's own descriptors out of lp; the copy that adddup2 puts on
  // standard output does not carry the flag and stays open there.
  if (pipe2(said, O_CLOEXEC) != 0) {
    *error = std::string("cannot run lp: ") + strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pdf, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without this the read loop would never see the end of the answer, as our own writing end would
  // keep the pipe open.
  close(said[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (spawned != 0) {
    close(said[0]);
    *error = spawned == ENOENT
                 ? "cannot print: there is no lp command on the PATH (no printing system is "
                   "installed; on Debian it is the package cups-client)"
                 : std::string("cannot run lp: ") + strerror(spawned);
    return false;
  }
  std::string answer;
  char buffer[512];
  // The pipe is emptied before waitpid: waiting first could hang both sides if lp filled it.
  for (;;) {
    const ssize_t n = read(said[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(said[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "lp did not take the PDF (" +
             (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status))) +
             (printer.empty() ? "; no printer named: is there a default printer?" : "") + ")";
    return false;
  }
  // An answer in another wording is no failure: the fields of `job` stay empty and the caller's
  // message falls back on what it knows.
  ReadRequest(answer, job);
  return true;
}

bool PrintFinishedPdf(OutputDevice& out, const std::string& outputName, const std::string& printer,
                      const std::string& title, int pages) {
  const int pdf = out.OpenDocument();
  if (pdf < 0) {
    PrintEscaped(stderr, "tarvel-print: %s: cannot read it back to print it: %s\n",
                 outputName.c_str(), strerror(errno));
    return false;
  }
  PrintedJob job;
  std::string error;
  const bool sent = SendToPrinter(pdf, printer, title, &job, &error);
  close(pdf);
  if (!sent) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return false;
  }
  // The queue lp named comes first, since it also tells which printer the default was.
  const std::string to = !job.queue.empty() ? "printer " + job.queue
                         : !printer.empty() ? "printer " + printer
                                            : "the default printer";
  const std::string request = job.request.empty() ? "" : " (request " + job.request + ")";
  PrintEscaped(stderr, "tarvel-print: %d %s sent to %s%s\n", pages, pages == 1 ? "page" : "pages",
               to.c_str(), request.c_str());
  return true;
}

}  // namespace tarvel::print
