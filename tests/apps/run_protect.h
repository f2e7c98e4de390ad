// Runs the built tarvel-protect for the application tests, as a child process of the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "apps/run_print.h"

namespace tarvel::testing {

/// Starts build/bin/tarvel-protect with `args` in a session of its own (no controlling
/// terminal, so no password is ever asked for), `stdinText` on standard input (kept in
/// `dir`), TARVEL_PASSWORD and TARVEL_CONFIG removed from the environment and `env`
/// ("NAME=value") added. Standard output and error go to `dir`/out and `dir`/err.
/// Returns the child's pid, or -1.
pid_t StartProtect(const std::vector<std::string>& args, const std::string& stdinText,
                   const std::vector<std::string>& env, const std::string& dir);

/// Runs tarvel-protect to its end.
RunResult RunProtect(const std::vector<std::string>& args, const std::string& stdinText = "",
                     const std::vector<std::string>& env = {});

}  // namespace tarvel::testing
