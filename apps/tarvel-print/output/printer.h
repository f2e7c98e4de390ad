// Handing the finished PDF to the system's printing (lp).
#pragma once

#include <string>

#include "apps/tarvel-print/output/output_device.h"

namespace tarvel::print {

/// What lp said of the job it took.
struct PrintedJob {
  std::string request;  ///< lp's request id ("office-12"); "" when it said none
  std::string queue;    ///< the queue of the request ("office"); "" when it said none
};

/// Hands the PDF that `pdf` reads (from its start) to `lp` from the PATH, as its standard
/// input: to `printer`, or to the default printer when that is empty, with `title` as the
/// job's name. No shell is involved, and the printer and the title are passed joined to
/// their options ("-dPRINTER", "-tTITLE"), so that neither can act as an option of lp; the
/// printer must be an IsPrinterName name. lp's own messages go to standard error. False
/// with `*error` when there is no lp on the PATH (no printing system) or lp failed.
bool SendToPrinter(int pdf, const std::string& printer, const std::string& title, PrintedJob* job,
                   std::string* error);

/// --print: hands the PDF that `out` finished (`outputName` in messages) to `printer` (empty:
/// the default one) titled `title`, and says where its `pages` went ("4 pages sent to printer
/// office (request office-12)"); false after the message when lp did not take it.
bool PrintFinishedPdf(OutputDevice& out, const std::string& outputName, const std::string& printer,
                      const std::string& title, int pages);

}  // namespace tarvel::print
