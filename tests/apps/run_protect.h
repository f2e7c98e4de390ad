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

/// Starts tarvel-protect with `args` on a new pseudo-terminal, its controlling terminal,
/// with the environment as StartProtect makes it. `*master` receives the terminal's master
/// side (what the child writes, and where to type). Returns the child's pid, or -1.
pid_t StartProtectOnTerminal(const std::vector<std::string>& args,
                             const std::vector<std::string>& env, int* master);

/// Reads from `fd` until `text` has been seen or the other side closes (or nothing comes
/// for 20 seconds); appends what was read to `*seen`. True when `text` was seen.
bool ReadUntil(int fd, const std::string& text, std::string* seen);

/// Runs tarvel-protect to its end.
RunResult RunProtect(const std::vector<std::string>& args, const std::string& stdinText = "",
                     const std::vector<std::string>& env = {});

}  // namespace tarvel::testing
