// The input model of one run: its source files, each read once, and the document elements
// the readers made of them (reader.h), each with the private copy the module reads.
#pragma once

#include <string>
#include <vector>

#include "apps/common/passwords.h"
#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/folder_walk.h"
#include "apps/tarvel-print/inputs/reader.h"
#include "apps/tarvel-print/inputs/snapshot.h"
#include "apps/tarvel-print/inputs/sources.h"

namespace tarvel::print {

/// One source file of the run.
struct RunFile {
  RunFile() = default;
  /// `source`, found in `folders`; the path and the folders as the pages show them
  /// (ShownName, names that are no UTF-8 read in `fallback`).
  RunFile(Source source, const std::vector<std::string>& folders, int fallback);

  Source source;
  std::string shownPath;             ///< its path as headers, captions and contents show it
  std::vector<std::string> folders;  ///< the folders it was found in, as shown
  std::string date;                  ///< for the page headers
  bool failed = false;               ///< a failure of it was reported
  std::string projectName;           ///< the project it holds names itself so ("": none)
};

/// One document element of the run. Where it goes is the placement at the same index.
struct RunElement {
  Element element;           ///< its moduleText is emptied once it is in its copy
  size_t file = 0;           ///< index among the run's files
  int parent = -1;           ///< index among the run's elements; -1 at the top level
  std::string snapshotPath;  ///< the private copy the module reads
  bool failed = false;       ///< it prints nothing (more)
};

/// The paths of `sources`, in order.
std::vector<std::string> PathsOf(const std::vector<FoundSource>& sources);

/// Where `e` comes from, for captions, contents and bookmarks: the file as shown and its
/// lines ("plant.st, lines 12-50", "plant.st, line 7"), or the file alone when they are not
/// known.
std::string WhereFrom(const RunFile& file, const Element& e);

/// The lines of `e` alone ("lines 12-50", "line 7"); "" when they are not known.
std::string LinesOf(const Element& e);

/// How the sources are read.
struct ReadSettings {
  int encoding = kEncodingAuto;  ///< --encoding
  int fallback = 1252;           ///< the code page of sources that are not UTF-8
  int tabSize = 8;               ///< --tab-size
  /// When set, looks at each text of a source that the module prints (ReadInput::lookAt).
  TextLook lookAt;
};

/// Reads `*file` once, tells the workbench stand-in what was entered for it (asking
/// `passwords`), has its reader make its elements and appends them to `*elements`, each
/// written to its copy in `store` (copy index = element index). Warnings of the reader are
/// given on standard error. False with `*error` (the reason, for a message after "FILE: ")
/// when nothing of the file can be printed; nothing is appended then. The characters of
/// UTF-8 texts are added to `*utf8`.
bool ReadElements(RunFile* file, size_t fileIndex, const ReadSettings& settings,
                  PasswordSource& passwords, SnapshotStore& store,
                  std::vector<RunElement>* elements, Utf8Characters* utf8, std::string* error);

}  // namespace tarvel::print
