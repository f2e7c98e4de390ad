// The files a run reads, to refuse an output that is one of them: writing it would destroy
// what is printed.
#pragma once

#include <string>
#include <vector>

#include "apps/tarvel-print/inputs/options.h"
#include "apps/tarvel-print/inputs/sources.h"

namespace tarvel::print {

class InputFiles {
 public:
  /// The `sources` of a run with the options `o` (its --files-from list and --password-file
  /// are read too).
  InputFiles(const Options& o, const std::vector<std::string>& sources);

  /// False, with the message, when an output of the run is one of the files it reads:
  /// before anything is opened (the record, a PDF), and, `afterCounting`, for the pages of a
  /// set once their count `totalPages` is known.
  bool OutputsAreNone(const Options& o, bool afterCounting, int totalPages) const;

 private:
  bool IsNone(const std::string& output) const;
  bool StandardOutputIsNone() const;

  SourceFiles m_sources;
  SourceFiles m_others;  // the --files-from list and the --password-file
};

}  // namespace tarvel::print
