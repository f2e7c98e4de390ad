// The list of sources of one run: each POU file in the order given, the private snapshot of
// it that the module reads, whether it is protected, and what the workbench stand-in is told
// was entered for it.
#pragma once

#include <string>
#include <vector>

#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/snapshot.h"
#include "platform/types.h"

namespace tarvel::print {

/// One POU source file of the run.
struct Source {
  std::string path;            ///< as the user gave it: messages, headers, captions
  std::string snapshotPath;    ///< the private copy the module reads ("" before TakeSnapshot)
  size_t size = 0;             ///< bytes read
  LONG pouId = 0;              ///< the element's index plus 1
  bool isProtected = false;    ///< its first byte has bit 7 set
  bool passwordGiven = false;  ///< a password was handed over for it
  /// A plain source whose listing will be empty: why (for a warning); else "".
  std::string emptyListing;
};

/// The sources of `files`, in order, with their POU ids.
std::vector<Source> ListSources(const std::vector<std::string>& files);

/// Reads `*source` once (ReadSourceOnce) and keeps the copy the module reads in `store` as
/// copy `index`; sets snapshotPath, size, isProtected and emptyListing. False with `*error` (the
/// reason, for a message after "FILE: ") when the source cannot be read or the copy not written.
bool TakeSnapshot(Source* source, size_t index, SnapshotStore& store, std::string* error);

/// The source among `files` that `output` is (the same file, through links too), or null.
const std::string* SourceThatIs(const std::string& output, const std::vector<std::string>& files);

/// Tells the workbench stand-in what was entered for `*source` (asking `passwords` when it is
/// protected). False when the stand-in could not store it (out of memory).
bool EnterPassword(Source* source, PasswordSource& passwords);

/// Why the module could read nothing of the snapshot of `source`; for the message after
/// "FILE: ".
std::string DiagnoseUnreadable(const Source& source, const PasswordSource& passwords);

}  // namespace tarvel::print
