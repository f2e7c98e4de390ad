// What one run prints: the file and folder arguments and the list file expanded into
// sources in the documented order (folder_walk.h), and the title of the document.
#pragma once

#include <string>
#include <vector>

#include "apps/tarvel-print/inputs/folder_walk.h"
#include "apps/tarvel-print/inputs/options.h"

namespace tarvel::print {

struct RunInputs {
  std::vector<FoundSource> sources;  ///< in print order
  std::string title;                 ///< --title, else the one folder's name, else the output's
  bool titleGiven = false;           ///< --title was given
  bool problems = false;             ///< a source may be missing (reported on standard error)
};

/// Expands the arguments, then the paths of --files-from, through the folder walk with the
/// --include and --exclude patterns; reports on standard error what the walk skipped.
/// False with `*error` when the list cannot be read.
bool GatherInputs(const Options& options, RunInputs* inputs, std::string* error);

/// The default title: the name of `folder` (its real name for "." or ".."), or `output`'s
/// file name without its extension when `folder` is empty.
std::string DefaultTitle(const std::string& folder, const std::string& output);

/// The date of the print for the page headers, "YYYY-MM-DD": SOURCE_DATE_EPOCH (seconds,
/// UTC) when it is set, else today in local time.
std::string PrintDate();

/// The modification time of `path` as a PDF date in UTC, "D:YYYYMMDDHHmmSSZ", no later than
/// SOURCE_DATE_EPOCH when that is set; empty when the file has none.
std::string FileModificationTime(const std::string& path);

/// The time of the print, "HH:MM" in local time, or "HH:MM UTC" of SOURCE_DATE_EPOCH.
std::string PrintTime();

/// The modification date of `path` in the same form, no later than SOURCE_DATE_EPOCH when
/// that is set (and then in UTC), so that a rebuilt document stays the same; the print date
/// when the file has none.
std::string FileDate(const std::string& path);

}  // namespace tarvel::print
