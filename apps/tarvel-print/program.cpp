// tarvel-print from its command line to its exit status.
#include "apps/tarvel-print/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "apps/common/escaped_name.h"
#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/options.h"
#include "apps/tarvel-print/print_job.h"
#include "apps/tarvel-print/signals.h"
#include "platform/mbcs.h"
#include "platform/message_box.h"

namespace tarvel::print {

namespace {

// Opens /dev/null on each of the standard descriptors that the caller left closed, so that
// no file the run opens becomes one of them (--count's lines written into a source's copy).
// Returns whether standard output was closed.
bool OpenClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputClosed = true;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return outputClosed;
}

}  // namespace

int RunTarvelPrint(int argc, char** argv, PrintModule* givenModule) {
  const bool outputClosed = OpenClosedStandardDescriptors();
  // A message box of a library in the process is a line on standard error, never a wait.
  tarvel::SetMessageBoxHandler(&tarvel::WriteMessageToStderr, const_cast<char*>("tarvel-print"));
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp:
      fputs(UsageText(), stdout);
      return 0;
    case ParseResult::kVersion:
      printf("tarvel-print %s\n", TARVEL_VERSION);
      return 0;
    case ParseResult::kUsageError:
      PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
      fputs("Try 'tarvel-print --help'.\n", stderr);
      return 2;
    case ParseResult::kRun:
      break;
  }
  if (options.ToStdout()) {
    if (isatty(STDOUT_FILENO)) {
      fputs("tarvel-print: not writing a PDF to the terminal: redirect standard output or "
            "give -o FILE\n",
            stderr);
      return 2;
    }
    // A reader that goes away is a write error like any other: a message and exit 1.
    signal(SIGPIPE, SIG_IGN);
  }
  if (options.codepage != 0 && _setmbcp(options.codepage) != 0) {
    PrintEscaped(stderr, "tarvel-print: code page %d is not supported\n", options.codepage);
    return 2;
  }
  tarvel::PasswordSource passwords(options.passwordFile, options.passwordStdin);
  if (!passwords.Prepare(&error)) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return 2;
  }
  tarvel::PrintModule loaded;
  tarvel::PrintModule* module = givenModule;
  if (module == nullptr) {
    const std::string modulePath = tarvel::FindModulePath(options.modulePath);
    if (!loaded.Open(modulePath)) {
      PrintEscaped(stderr, "tarvel-print: cannot load the print module: %s\n",
                   loaded.error().c_str());
      return 1;
    }
    module = &loaded;
  }
  InstallSignalCleanup();
  return RunPrintJob(options, *module, passwords, outputClosed);
}

}  // namespace tarvel::print
