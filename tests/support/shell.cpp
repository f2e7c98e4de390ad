// Shell commands for tests.
#include "support/shell.h"

#include <cstdio>

namespace tarvel::testing {

// Quotes words for the shell and runs commands for their output; a quote inside a word becomes
// '\'' so that the word goes on after it.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads to the end before pclose, so the command can't stall on a full pipe.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  *status = pclose(pipe);
  return output;
}

}  // namespace tarvel::testing
