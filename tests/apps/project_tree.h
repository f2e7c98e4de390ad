// A small generated PLC project for tarvel-print's folder tests: nested folders, FB2 beside
// FB10, a hidden folder and file, a symbolic link loop, a broken link, a folder that cannot
// be read, a protected source and a non-source file.
#pragma once

#include <string>
#include <vector>

namespace tarvel::testing {

/// The project, made below `parent` as "<parent>/plant":
///   plant/.git/hidden.st                 hidden folder
///   plant/.hidden.st                     hidden file
///   plant/broken.st -> nowhere.st        broken link (an error)
///   plant/Line1/FB10.st, FB2.st          FUNCTION_BLOCK FB10, FB2
///   plant/Line1/notes.txt                not a source
///   plant/Line1/loop -> ..               link loop back to plant (a warning)
///   plant/Line1/Station3/Main.ST         PROGRAM Main (upper-case extension)
///   plant/Line2/recipe.st                protected with kProjectPassword: FUNCTION_BLOCK Recipe
///   plant/Line2/Scale.stf                FUNCTION Scale : REAL
///   plant/Locked/inside.st               in a folder without permissions (an error)
///   plant/top.st                         PROGRAM Top
struct ProjectTree {
  static constexpr const char* kPassword = "tree-secret";
  explicit ProjectTree(const std::string& parent);
  ~ProjectTree();  ///< gives the locked folder its permissions back, so it can be removed

  std::string root;  ///< "<parent>/plant"
  /// The sources a walk of `root` prints, in order, below `root` ("Line1/FB2.st", ...).
  std::vector<std::string> expectedOrder;
  /// Their POU identities, in the same order, as the header line names them.
  std::vector<std::string> expectedPous;
};

/// Lowers, for its lifetime, the capabilities that let root read any folder, so that a
/// folder without permissions is unreadable in tests run as root too. Does nothing for
/// other users.
class WithoutFileAccessOverride {
 public:
  WithoutFileAccessOverride();
  ~WithoutFileAccessOverride();

 private:
  bool m_lowered = false;
};

/// Drops those capabilities for good from this process's bounding set, so that programs it
/// starts cannot read a folder without permissions either, root or not. For test binaries
/// whose every test wants that.
void DropFileAccessOverrideForChildren();

}  // namespace tarvel::testing
