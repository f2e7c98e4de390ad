// The whole of tarvel-print as a function, for main and for the fuzz target that drives it
// in one process.
#pragma once

#include "apps/common/module_loader.h"

namespace tarvel::print {

/// Runs tarvel-print on `argv` (argv[0] the program's name) and returns its exit status.
/// `module`: the print module to call; null: load it as the options say.
int RunTarvelPrint(int argc, char** argv, PrintModule* module);

}  // namespace tarvel::print
