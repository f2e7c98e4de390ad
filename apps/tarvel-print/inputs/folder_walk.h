// What tarvel-print prints when it is given folders and lists: the POU sources below a
// folder, in a stable order, and the paths of a list file.
//
// The order, which is the order of the document:
// - Arguments (and list entries) in the order given; a file argument is taken as it is,
//   whatever its name.
// - Below a folder, the entries of each folder in natural order of their names (digit runs
//   compared by value, so FB2 comes before FB10; letters without regard to case, then byte
//   by byte for names that differ only so), a subfolder's sources at the place of its name.
// - Hidden entries (names starting with '.') below a folder are skipped, folders and files.
// - Symbolic links are followed. A folder reached again on the way down (a link loop) is
//   not entered again, nor is a folder already walked through another link: each is
//   reported once as a warning. Unreadable folders and broken links that would have been
//   printed are reported as errors; everything else below the folder still prints.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::print {

/// Compares two names in natural order: < 0, 0 or > 0. Runs of digits compare by their
/// value ("FB2" < "FB10"; "007" and "7" are equal in value, the one with fewer leading
/// zeros first), other bytes by ASCII letter case folded; names equal so far compare byte
/// by byte, so that only equal names compare equal.
int CompareNatural(std::string_view a, std::string_view b);

/// Which files below a folder are sources. A pattern with a '/' is matched (fnmatch, '*'
/// not crossing '/') against the path below the folder argument, one without against the
/// file's name.
struct SourceFilter {
  /// Include patterns; none: names ending in ".st", ".stf" or ".xml" (PLCopen projects), in
  /// any case.
  std::vector<std::string> include;
  /// Exclude patterns; a folder that matches one is not entered.
  std::vector<std::string> exclude;

  /// Whether the file at `relative` (below the folder argument; its name is the part after
  /// the last '/') is printed.
  bool Takes(std::string_view relative) const;
  /// Whether the folder at `relative` is excluded.
  bool Excludes(std::string_view relative) const;
};

/// One source to print.
struct FoundSource {
  std::string path;  ///< the argument, or the folder argument joined with the path below it
  /// The folders from the folder argument (as given, without trailing '/') down to the
  /// file's folder; empty for a file given by itself.
  std::vector<std::string> folders;
};

/// Something the walk met and did not print.
struct WalkProblem {
  std::string path;
  std::string why;
  bool error = false;  ///< a source may be missing (unreadable folder, broken link)
};

/// Turns arguments into sources.
///
/// 1. Construct with the filter.
/// 2. `Add` each argument in order.
/// 3. Read `sources()` and `problems()`.
class SourceWalker {
 public:
  explicit SourceWalker(SourceFilter filter) : m_filter(std::move(filter)) {}

  /// A folder (or a link to one) is walked; anything else is taken as a file, even one
  /// that does not exist (the print job reports it).
  void Add(const std::string& argument);

  const std::vector<FoundSource>& sources() const { return m_sources; }
  const std::vector<WalkProblem>& problems() const { return m_problems; }
  /// Whether a problem was an error.
  bool HasErrors() const;

 private:
  struct FolderId {
    unsigned long long device, inode;
    auto operator<=>(const FolderId&) const = default;
  };
  void Walk(const std::string& path, const std::string& relative, std::vector<std::string>* folders,
            std::vector<std::pair<FolderId, std::string>>* chain);
  void Problem(const std::string& path, std::string why, bool error);

  SourceFilter m_filter;
  std::vector<FoundSource> m_sources;
  std::vector<WalkProblem> m_problems;
  std::map<FolderId, std::string> m_walked;  // every folder entered, with its path
};

/// Reads the paths of a list: one a line (a CR before the LF is dropped, empty lines are
/// skipped), or with `nulSeparated` separated by NUL bytes (empty entries skipped).
/// Returns false with `*error` (the reason, without the list's name) on a read error.
bool ReadPathList(FILE* in, bool nulSeparated, std::vector<std::string>* paths, std::string* error);

}  // namespace tarvel::print
