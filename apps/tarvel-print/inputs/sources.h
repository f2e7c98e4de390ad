// The list of sources of one run: each POU file in the order given, the private snapshot of
// it that the module reads, whether it is protected, and what the workbench stand-in is told
// was entered for it.
#pragma once

#include <string>
#include <vector>

#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/snapshot.h"
#include "platform/types.h"

namespace tarvel::print {

/// One POU source file of the run.
struct Source {
  std::string path;            ///< as the user gave it: messages, headers, captions
  std::string snapshotPath;    ///< the private copy the module reads ("" before TakeSnapshot)
  size_t size = 0;             ///< bytes read, without a byte-order mark
  LONG pouId = 0;              ///< the element's index plus 1
  bool isProtected = false;    ///< its first byte has bit 7 set
  bool passwordGiven = false;  ///< a password was handed over for it
  /// A plain source whose listing will be empty: why (for a warning); else "".
  std::string emptyListing;
  int codePage = 1252;         ///< the code page its bytes are read in (65001: UTF-8)
  bool byteOrderMark = false;  ///< it began with the UTF-8 byte-order mark, not handed over
};

/// The sources of `files`, in order, with their POU ids.
std::vector<Source> ListSources(const std::vector<std::string>& files);

/// Reads `*source` once (ReadSourceOnce) and keeps the copy the module reads in `store` as
/// copy `index`; sets snapshotPath, size, isProtected, emptyListing, byteOrderMark and, for
/// a plain source, codePage. A leading UTF-8 byte-order mark is left out of the copy, so a
/// plain source that starts with it is never taken for a protected one (bit 7 of the first
/// byte). `encoding` is --encoding (kEncodingAuto or a code page), `fallback` the code page
/// of sources that are not UTF-8 (ChooseCodePage). False with `*error` (the reason, for a
/// message after "FILE: ") when the source cannot be read or the copy not written. The
/// characters of a plain source read as UTF-8 are added to `*utf8` when it is not null.
bool TakeSnapshot(Source* source, size_t index, SnapshotStore& store, int encoding, int fallback,
                  std::string* error, Utf8Characters* utf8 = nullptr);

/// For a protected source, once its password is known (`password` as the module gets it:
/// null for the installation's default key): deciphers the copy in memory to choose its
/// code page as TakeSnapshot does for a plain one, and when its text begins with the
/// byte-order mark, enciphers the text again without it under the same key, in place of
/// the copy. Nothing changes when the copy cannot be deciphered (the module then reports
/// it as it reads it). The characters of a text read as UTF-8 are added to `*utf8` when it
/// is not null.
void ChooseProtectedEncoding(Source* source, const char* password, int encoding, int fallback,
                             SnapshotStore& store, size_t index, Utf8Characters* utf8 = nullptr);

/// The source among `files` that `output` is (the same file, through links too), or null.
const std::string* SourceThatIs(const std::string& output, const std::vector<std::string>& files);

/// Tells the workbench stand-in what was entered for `*source` (asking `passwords` when it is
/// protected). False when the stand-in could not store it (out of memory).
bool EnterPassword(Source* source, PasswordSource& passwords);

/// Why the module could read nothing of the snapshot of `source`; for the message after
/// "FILE: ".
std::string DiagnoseUnreadable(const Source& source, const PasswordSource& passwords);

}  // namespace tarvel::print
