// The revision of a listing: given by the user, or what git says of the work tree the
// sources lie in (`--revision auto`).
#pragma once

#include <string>
#include <vector>

namespace tarvel::print {

/// What git says of the sources' work tree.
struct WorkTreeRevision {
  std::string describe;  ///< `git describe --always --dirty`, e.g. "v1.2-3-g1a2b3c4-dirty"
  /// The tree has changes not committed: a tracked file changed, or a source that git does
  /// not track (which no commit holds).
  bool dirty = false;
  std::vector<std::string> untracked;  ///< the sources that git does not track, as given
};

/// Asks git about the work tree that holds `sources` (paths as given; the first one's folder
/// finds the tree, every other one must lie in it too). git runs as a program found on PATH,
/// with its arguments as a vector (no shell), the folder handed over as the value of -C,
/// never as an option, with the tree's file-system monitor hook switched off and no locks
/// taken. False with `*error` when git is missing, the sources lie in no work tree, or in
/// more than one.
bool DescribeWorkTree(const std::vector<std::string>& sources, WorkTreeRevision* out,
                      std::string* error);

/// The revision a listing shows for git's answer: what describe says, with "-dirty" after
/// it also when only a source that git does not track makes the tree dirty.
std::string ShownRevision(const WorkTreeRevision& revision);

/// The revision a listing of `sources` shows for --revision `asked` (in UTF-8; names that are
/// no UTF-8 read in `fallback`): as given, or for "auto" what git says, with a warning for
/// each source that git does not track and one for a dirty tree. False after the message
/// when git cannot answer.
bool ResolveRevision(const std::string& asked, const std::vector<std::string>& sources,
                     int fallback, std::string* shown);

}  // namespace tarvel::print
