// Runs the built tarvel-print for the application tests.
#pragma once

#include <string>
#include <vector>

namespace tarvel::testing {

struct RunResult {
  int status = -1;  ///< exit status
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// Runs build/bin/tarvel-print with `args` (each quoted for the shell), without a
/// controlling terminal, with `stdinText` on standard input and `env` ("NAME=value"
/// entries) added to the environment, in `cwd` when not empty. TARVEL_PASSWORD is removed
/// unless `env` sets it.
RunResult RunPrint(const std::vector<std::string>& args, const std::string& stdinText = "",
                   const std::vector<std::string>& env = {}, const std::string& cwd = "");

/// Path of a file in the source tree.
std::string SourcePath(const std::string& relative);

/// The output of `pdftotext -layout FILE -`.
std::string PdfText(const std::string& pdf);

}  // namespace tarvel::testing
