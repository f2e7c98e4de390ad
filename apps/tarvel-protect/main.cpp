// tarvel-protect: protects, unprotects and probes POU source files.
// Usage: tarvel-protect COMMAND [OPTIONS] FILE...; the commands are in commands.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/tarvel-protect/commands.h"

namespace {

void PrintUsage() {
  using namespace tarvel::protect;
  printf("Usage: %s COMMAND [OPTIONS] FILE...\n", kProgram);
  printf(
      "Protects POU source files with a password, removes the protection, tells\n"
      "protected files from plain ones, and verifies source passwords.\n\nCommands:\n");
  for (const Command& c : Commands()) printf("  %-10s %s\n", c.name, c.summary);
  printf(
      "\n'%s COMMAND --help' tells more about a command.\n"
      "  -h, --help     this text\n"
      "      --version  the version\n"
      "Exit status: 0 done, 1 a file failed (named on standard error), 2 usage error.\n",
      kProgram);
}

// The command's status; main then checks standard output.
int Main(int argc, char** argv) {
  using namespace tarvel::protect;
  if (argc < 2) return UsageError(nullptr, "no command given");
  const std::string first = argv[1];
  if (first == "-h" || first == "--help" || first == "help") {
    // "help COMMAND" is "COMMAND --help".
    if (first == "help" && argc > 2) {
      for (const Command& c : Commands()) {
        // Made a std::string so that the text is compared, not two pointers.
        if (c.name != std::string(argv[2])) continue;
        // "help probe" becomes run(2, {"probe", "--help"}); the option sits in a writable array
        // because run takes char**, not const char**.
        char help[] = "--help";
        char* args[] = {argv[2], help, nullptr};
        return c.run(2, args);
      }
      return UsageError(nullptr, std::string("unknown command '") + argv[2] + "'");
    }
    PrintUsage();
    return kExitOk;
  }
  if (first == "--version") {
    printf("%s %s\n", kProgram, TARVEL_VERSION);
    return kExitOk;
  }
  // argv moves by one so that the subcommand's name is its argv[0]: "tarvel-protect probe a b" has
  // argc 4 and calls run with 3 and "probe", "a", "b".
  for (const Command& c : Commands())
    if (first == c.name) return c.run(argc - 1, argv + 1);
  if (first.starts_with("-")) return UsageError(nullptr, "unknown option " + first);
  return UsageError(nullptr, "unknown command '" + first + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before Main, whose commands may open files. Main runs as an argument of
  // FinishOutput, so it has returned before standard output is flushed and closed, and a lost help
  // text also ends in status 1.
  const bool stdoutOpen = tarvel::protect::GuardStandardStreams();
  return tarvel::protect::FinishOutput(Main(argc, argv), stdoutOpen);
}
