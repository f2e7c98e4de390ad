// One run of tarvel-print: places every POU source as one document element after the other,
// counts the pages, then draws them through the print module.
//
// The job goes through the rooms of the program: inputs/ (the command line and the list of
// sources), placement/ (the page, where each element goes, the header and captions) and
// output/ (the device and the document it writes).
//
// Pass one asks the module for each element's count alone (nFolio 99999) and so learns every
// element's pages and the page count; pass two loads, lays out and draws page by page,
// releasing the module's folios as soon as an element is drawn.
#pragma once

#include <string>
#include <vector>

#include "apps/common/module_loader.h"
#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/options.h"

namespace tarvel::print {

/// Runs the job; returns the exit status (0 everything printed, 1 a file or the output
/// failed). Messages go to standard error; --count results to standard output.
/// `standardOutputClosed`: the program was started with standard output closed, so what
/// --count (or a record on it) writes cannot arrive: an error.
int RunPrintJob(const Options& options, PrintModule& module, PasswordSource& passwords,
                bool standardOutputClosed = false);

}  // namespace tarvel::print
