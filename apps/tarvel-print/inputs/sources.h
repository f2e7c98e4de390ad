// The list of sources of one run: each POU file in the order given, whether it is protected,
// and what the workbench stand-in is told was entered for it.
#pragma once

#include <string>
#include <vector>

#include "apps/common/passwords.h"
#include "platform/types.h"

namespace tarvel::print {

/// One POU source file of the run.
struct Source {
  std::string path;
  LONG pouId = 0;              ///< the element's index plus 1
  bool isProtected = false;    ///< its first byte has bit 7 set
  bool passwordGiven = false;  ///< a password was handed over for it
};

/// The sources of `files`, in order, with their POU ids.
std::vector<Source> ListSources(const std::vector<std::string>& files);

/// Tells the workbench stand-in what was entered for `*source` (asking `passwords` when it is
/// protected). False when the stand-in could not store it (out of memory).
bool EnterPassword(Source* source, PasswordSource& passwords);

/// Why the module could read nothing of `source`, found by looking at the file itself; for
/// the message after "FILE: ".
std::string DiagnoseUnreadable(const Source& source, const PasswordSource& passwords);

}  // namespace tarvel::print
