// _findfirst and its companions, and the lookup of a file name without regard to case.
#include "platform/find.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::TempDir;

// The names a search finds, in order; empty when _findfirst fails (errno then in `*error`).
std::vector<std::string> Find(const std::string& spec, int* error = nullptr) {
  std::vector<std::string> names;
  _finddata_t data;
  // Cleared before the search so that the ENOENT seen after the last _findnext was set by this
  // search and not left over from an earlier call.
  errno = 0;
  intptr_t h = _findfirst(spec.c_str(), &data);
  // errno counts only when _findfirst fails; a search that opened gives 0, which is what the
  // tables expect for a match.
  if (error != nullptr) *error = h == -1 ? errno : 0;
  if (h == -1) return names;
  // _findfirst has already filled `data` with the first match, so each name is stored before the
  // next one is asked for.
  do {
    names.push_back(data.name);
  } while (_findnext(h, &data) == 0);
  EXPECT_EQ(errno, ENOENT) << "the end of a search";
  EXPECT_EQ(_findclose(h), 0);
  return names;
}

// The expected lists are in byte order, capitals before small letters: "B.STF" (0x42) comes before
// "a.stf" (0x61). The files need a file system that tells case apart, or "A.stf" would find
// "a.stf".
TEST(PlatformFind, FindsEntriesAsWindowsDoes) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("Sub"));
  dir.Write("a.stf", "12345");
  dir.Write("B.STF", "");
  dir.Write("noext", "");
  using Names = std::vector<std::string>;
  struct Row {
    const char* what;
    std::string spec;
    Names names;
    int error;
  } rows[] = {
      {"a file by its name", dir.File("a.stf"), {"a.stf"}, 0},
      {"a folder gives itself", dir.File("Sub"), {"Sub"}, 0},
      {"a name without wildcards keeps its case", dir.File("A.stf"), {}, ENOENT},
      {"a trailing separator never matches", dir.File("Sub") + "/", {}, ENOENT},
      {"nor a trailing backslash", dir.File("Sub") + "\\", {}, ENOENT},
      {"missing", dir.File("none"), {}, ENOENT},
      {"empty", "", {}, ENOENT},
      {"wildcards ignore case", dir.File("*.stf"), {"B.STF", "a.stf"}, 0},
      {"? is one character", dir.File("?.sTf"), {"B.STF", "a.stf"}, 0},
      {"*.* matches names without a dot",
       dir.File("*.*"),
       {".", "..", "B.STF", "Sub", "a.stf", "noext"},
       0},
      {"noext.* matches noext", dir.File("noext.*"), {"noext"}, 0},
      {"a wildcard in a folder part matches nothing", dir.path() + "/S*/x", {}, ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Neither 0 nor ENOENT, so a row cannot pass unless Find writes the value.
    int error = -1;
    EXPECT_EQ(Find(row.spec, &error), row.names);
    EXPECT_EQ(error, row.error);
  }
  // Find keeps only the names, so size and attributes are read here from searches of their own.
  _finddata_t data;
  intptr_t h = _findfirst(dir.File("a.stf").c_str(), &data);
  ASSERT_NE(h, -1);
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attrib & _A_SUBDIR, 0u);
  EXPECT_EQ(_findclose(h), 0);
  h = _findfirst(dir.File("Sub").c_str(), &data);
  ASSERT_NE(h, -1);
  EXPECT_NE(data.attrib & _A_SUBDIR, 0u);
  EXPECT_EQ(_findclose(h), 0);
  errno = 0;
  EXPECT_EQ(_findfirst(nullptr, &data), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(_findnext(-1, &data), -1);
  EXPECT_EQ(_findclose(-1), -1);
}

// Three of the files differ only in case and must exist side by side, so this too needs a file
// system that tells case apart.
TEST(PlatformFind, ResolvesANameThatDiffersOnlyInCase) {
  TempDir dir;
  dir.Write("db.INI", "");
  dir.Write("Recipe.STF", "");
  dir.Write("recipe.stf", "");
  dir.Write("RECIPE.STF", "");
  std::filesystem::create_directories(dir.File("Line"));
  // With this file in place, "LINE/x" would resolve to "Line/x" if folder parts were matched as
  // well.
  dir.Write("Line/x", "");
  struct Row {
    const char* what;
    std::string path;
    std::string resolved;
  } rows[] = {
      {"the exact name wins", dir.File("recipe.stf"), dir.File("recipe.stf")},
      {"another case", dir.File("DB.ini"), dir.File("db.INI")},
      {"several: the first in byte order", dir.File("Recipe.stF"), dir.File("RECIPE.STF")},
      {"no such name: unchanged", dir.File("other.ini"), dir.File("other.ini")},
      {"only the last component", dir.File("LINE/x"), dir.File("LINE/x")},
      {"a folder that cannot be read: unchanged", dir.File("none/x"), dir.File("none/x")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_STREQ(tarvel::ResolveNameCase(row.path.c_str()), row.resolved.c_str());
  }
  // EXPECT_STREQ tells a null pointer from "", so a null path must give a real empty string.
  EXPECT_STREQ(tarvel::ResolveNameCase(nullptr), "");
}

TEST(PlatformFind, NamesCompareWithoutCaseButDoubleByteCharactersExactly) {
  EXPECT_TRUE(tarvel::SameNameIgnoringCase("DB.ini", "db.INI"));
  EXPECT_FALSE(tarvel::SameNameIgnoringCase("DB.ini", "DB.in"));
  // The literals are split because "\x82a" would read the 'a' as another hex digit.
  EXPECT_TRUE(
      tarvel::SameNameIgnoringCase("\x82"
                                   "a",
                                   "\x82"
                                   "A"))
      << "1252: two letters";
  // From here 0x82 is a lead byte: the pairs 0x82 0x61 and 0x82 0x41 are two different characters,
  // not one letter in two cases.
  ASSERT_EQ(_setmbcp(932), 0);
  EXPECT_FALSE(
      tarvel::SameNameIgnoringCase("\x82"
                                   "a",
                                   "\x82"
                                   "A"))
      << "932: 'a' is the trail byte of one character";
  // Both names start with the same pair; only the single-byte B and b after it differ, and those
  // compare without case.
  EXPECT_TRUE(
      tarvel::SameNameIgnoringCase("\x82"
                                   "aB",
                                   "\x82"
                                   "ab"));
  // The code page outlives the test, so it is put back for the ones that follow.
  ASSERT_EQ(_setmbcp(1252), 0);
}

}  // namespace
