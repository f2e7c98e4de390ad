// Shell commands for tests: quoting a word, and running a command for its output.
#pragma once

#include <string>

namespace tarvel::testing {

/// `s` as one word for the shell, in single quotes.
std::string ShellQuote(const std::string& s);

/// Standard output of `command` run through the shell; `*status` gets its wait status
/// (pclose), -1 when it could not be started.
std::string RunCommand(const std::string& command, int* status);

}  // namespace tarvel::testing
