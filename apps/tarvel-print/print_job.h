// One run of tarvel-print: places every POU source as one document element after the other,
// counts the pages, then draws them through the print module.
//
// How elements are placed (the host's part; the module lays out and draws inside the
// rectangles it is given):
// - Every page has a header (the file of the first element on the page at the left, "Page n
//   of m" at the right) above the body rectangle; margins are the options'.
// - An element's first folio starts one line below the rcUsed of the element before, after
//   a caption line with its file name, when at least two of its lines fit there; otherwise
//   it starts at the top of the next page's body. Later folios fill whole page bodies.
// - Pass one asks the module for each element's count alone (nFolio 99999) and so learns
//   every element's pages and the page count; pass two loads, lays out and draws page by
//   page, releasing the module's folios as soon as an element is drawn.
#pragma once

#include <string>
#include <vector>

#include "apps/common/module_loader.h"
#include "apps/common/passwords.h"
#include "apps/tarvel-print/options.h"
#include "apps/tarvel-print/output_device.h"

namespace tarvel::print {

/// Runs the job; returns the exit status (0 everything printed, 1 a file or the output
/// failed). Messages go to standard error; --count results to standard output.
int RunPrintJob(const Options& options, PrintModule& module, PasswordSource& passwords);

}  // namespace tarvel::print
