// The generated PLC project of tarvel-print's folder tests.
#include "apps/project_tree.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "source/crypt_file.h"

namespace tarvel::testing {

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so the constructor can list files in any order; a file already
// there is replaced.
void Put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Pou(const std::string& header, const std::string& closing) {
  // One element per file: the comment is in the body.
  return header +
         "\n(* generated for the folder tests *)\nVAR\n\tx : INT;\nEND_VAR\nx := x + 1;\n" +
         closing + "\n";
}

// Both capabilities have numbers below 32, so their bits lie in the first of the two data words
// that version 3 of the call uses.
constexpr unsigned kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Reads the current sets first and changes just these two bits, so other capabilities survive;
// false if either system call fails.
bool SetEffective(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  if (on) {
    // The kernel refuses an effective bit that is not permitted, hence the mask.
    data[0].effective |= kOverrideBits & data[0].permitted;
  } else {
    // The permitted set stays as it was, which lets a later call raise the bits again.
    data[0].effective &= ~kOverrideBits;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

ProjectTree::ProjectTree(const std::string& parent) : root(parent + "/plant") {
  Put(root + "/.git/hidden.st", Pou("PROGRAM Hidden", "END_PROGRAM"));
  Put(root + "/.hidden.st", Pou("PROGRAM HiddenFile", "END_PROGRAM"));
  Put(root + "/Line1/FB10.st", Pou("FUNCTION_BLOCK FB10", "END_FUNCTION_BLOCK"));
  Put(root + "/Line1/FB2.st", Pou("FUNCTION_BLOCK FB2", "END_FUNCTION_BLOCK"));
  Put(root + "/Line1/notes.txt", "not a source\n");
  Put(root + "/Line1/Station3/Main.ST", Pou("PROGRAM Main", "END_PROGRAM"));
  Put(root + "/Line2/Scale.stf", Pou("FUNCTION Scale : REAL", "END_FUNCTION"));
  Put(root + "/Locked/inside.st", Pou("PROGRAM Inside", "END_PROGRAM"));
  Put(root + "/top.st", Pou("PROGRAM Top", "END_PROGRAM"));
  // The target is relative to Line1, so the link leads back to the root and forms a cycle.
  fs::create_symlink("..", root + "/Line1/loop");
  fs::create_symlink("nowhere.st", root + "/broken.st");
  {
    MX_CCryptFile file;
    const std::string text = Pou("FUNCTION_BLOCK Recipe", "END_FUNCTION_BLOCK");
    if (!file.CreateProtected(nullptr, (root + "/Line2/recipe.st").c_str(), nullptr, kPassword))
      throw std::runtime_error("cannot write the protected source");
    file.Write(text.data(), static_cast<UINT>(text.size()));
    file.Close();
  }
  // Must follow the writing of inside.st: mode 0 shuts out even the owner, unless the capabilities
  // above override it.
  chmod((root + "/Locked").c_str(), 0);
  // Numbers compare by value (FB2 before FB10), case is ignored (recipe before Scale), and folders
  // precede top.st.
  expectedOrder = {"Line1/FB2.st",    "Line1/FB10.st",   "Line1/Station3/Main.ST",
                   "Line2/recipe.st", "Line2/Scale.stf", "top.st"};
  // Parallel to expectedOrder, index by index.
  expectedPous = {"FUNCTION_BLOCK FB2",    "FUNCTION_BLOCK FB10",   "PROGRAM Main",
                  "FUNCTION_BLOCK Recipe", "FUNCTION Scale : REAL", "PROGRAM Top"};
}

// Reopens the folder so that its owner can list and delete the tree.
ProjectTree::~ProjectTree() { chmod((root + "/Locked").c_str(), 0755); }

WithoutFileAccessOverride::WithoutFileAccessOverride() {
  if (geteuid() == 0) m_lowered = SetEffective(false);
}

WithoutFileAccessOverride::~WithoutFileAccessOverride() {
  if (m_lowered) SetEffective(true);
}

// When root executes a program, its capabilities are refilled up to the bounding set, so clearing
// effective bits would not reach children. A drop here cannot be undone.
void DropFileAccessOverrideForChildren() {
  if (geteuid() != 0) return;
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

}  // namespace tarvel::testing
