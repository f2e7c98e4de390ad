// The list of sources of one run: each POU file in the order given, read once, whether it
// is protected, and what the workbench stand-in is told was entered for it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/snapshot.h"
#include "platform/types.h"

namespace tarvel::print {

/// One POU source file of the run.
struct Source {
  std::string path;            ///< as the user gave it: messages, headers, captions
  size_t size = 0;             ///< bytes read, without a byte-order mark
  LONG pouId = 0;              ///< the file's index plus 1
  bool isProtected = false;    ///< its first byte has bit 7 set
  bool passwordGiven = false;  ///< a password was handed over for it
  int codePage = 1252;         ///< the code page its texts are read in (65001: UTF-8)
  bool byteOrderMark = false;  ///< it began with the UTF-8 byte-order mark, not handed over
  std::string sha256;          ///< of the bytes read, as on disk (a protected file as stored)
  size_t lines = 0;            ///< lines of its text (deciphered when protected); 0 unknown
  bool keepBytes = false;      ///< ReadSnapshot keeps the bytes as read in `bytes`
  std::string bytes;           ///< as read from disk, with keepBytes (to attach them)
};

/// The sources of `files`, in order, with their POU ids.
std::vector<Source> ListSources(const std::vector<std::string>& files);

/// Reads `*source` once (ReadSourceOnce) into `*bytes`, without a leading UTF-8 byte-order
/// mark, so that a plain source that starts with it is never taken for a protected one
/// (bit 7 of the first byte); sets size, isProtected, byteOrderMark and the SHA-256 of the
/// bytes as read, the mark included (and keeps those bytes with keepBytes). False with `*error`
/// (the reason, for a message after "FILE: ") when the source cannot be read.
bool ReadSnapshot(Source* source, std::string* bytes, std::string* error);

/// The files of a run's sources, each looked at once, to tell an output from them: every
/// source counts, however it was named (an argument, below a folder, in a list).
class SourceFiles {
 public:
  explicit SourceFiles(const std::vector<std::string>& paths);
  /// The source that `output` is (the same file, through symbolic or hard links too), as it
  /// was named first; null when it is none of them or does not exist.
  const std::string* Find(const std::string& output) const;
  /// The same for the regular file open on descriptor `fd` (standard output appended to a
  /// source); null for anything else.
  const std::string* FindOpen(int fd) const;

 private:
  std::map<std::pair<unsigned long long, unsigned long long>, std::string> m_byIdentity;
};

/// Tells the workbench stand-in what was entered for `*source` (asking `passwords` when it is
/// protected). False when the stand-in could not store it (out of memory).
bool EnterPassword(Source* source, PasswordSource& passwords);

/// Why the module could read nothing of the snapshot of `source`; for the message after
/// "FILE: ".
std::string DiagnoseUnreadable(const Source& source, const PasswordSource& passwords);

}  // namespace tarvel::print
