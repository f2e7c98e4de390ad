// The YTE stand-in as the module calls it: what the host entered comes back per POU, cut to
// the module's 52-byte buffer, and nothing is written for attributes 3 and 4; a source
// password is valid when the project's DB.ini registers it for the POU.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "workbench/yte.h"

namespace {

// Checks two separate services with tables of cases, each row naming its case for the failure
// message. Entered attributes live in state that outlasts a call, so the first test clears them
// before filling in its POUs and again at the end. The password check instead reads a project
// directory, which the second test empties and refills for each row.
TEST(HostYte, HandsOutWhatWasEnteredPerPou) {
  YTEClearPOUEnteredAttributes();
  const std::string longPassword(60, 'p');
  ASSERT_EQ(YTESetPOUEnteredAttributes(1, "short", kYteProtected), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(2, longPassword.c_str(), kYteProtected), 1);
  // A real text is entered here and for POU 4, so that a password handed out by mistake would
  // replace "untouched" in the buffer.
  ASSERT_EQ(YTESetPOUEnteredAttributes(3, "ignored", kYteNoPasswordEntered), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(4, "ignored", kYtePasswordRefused), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(5, nullptr, kYteUnprotected), 1);
  struct Row {
    const char* what;
    LONG pou;
    int result;
    int attribute;
    std::string buffer;  // what the buffer holds afterwards, up to its first NUL
  } rows[] = {
      {"a protected POU", 1, 1, kYteProtected, "short"},
      {"a password longer than the buffer is cut to 51 bytes", 2, 1, kYteProtected,
       std::string(51, 'p')},
      {"attribute 3 writes no password", 3, 1, kYteNoPasswordEntered, "untouched"},
      {"attribute 4 writes no password", 4, 1, kYtePasswordRefused, "untouched"},
      {"a null password counts as empty", 5, 1, kYteUnprotected, ""},
      {"a POU the host said nothing about", 6, 0, -7, "untouched"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    char buffer[kYtePasswordBufferSize + 8];
    // The order matters: the fill marks the whole array, then the copy puts a terminated text at
    // its front. The buffer can then be read as a string even when the call writes nothing, and
    // the tail still holds '#'.
    memset(buffer, '#', sizeof buffer);
    strcpy(buffer, "untouched");
    // A marker that the row for the unknown POU expects back, showing that a call returning 0
    // leaves the attribute alone.
    int attribute = -7;
    EXPECT_EQ(YTEGetPOUEnteredAttributes(nullptr, row.pou, buffer, &attribute), row.result);
    EXPECT_EQ(attribute, row.attribute);
    EXPECT_EQ(std::string(buffer), row.buffer);
    // The 60-character password is cut to 51 characters plus the NUL, filling indexes 0 to 51. The
    // eight bytes from 52 on must keep their '#'.
    for (size_t i = kYtePasswordBufferSize; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
  }
  YTEClearPOUEnteredAttributes();
  int attribute = -7;
  char buffer[kYtePasswordBufferSize] = {};
  // POU 1 returned 1 in the loop above, so the 0 here comes from the clearing.
  EXPECT_EQ(YTEGetPOUEnteredAttributes(nullptr, 1, buffer, &attribute), 0) << "cleared";
}

// The lookup name is the three parts joined by slashes, and names and digits match in either case.
// The block must match in full: a different last digit or two extra digits make it invalid. In the
// last row "Line1//Recipe" is registered exactly as the parts would join, so the 0 shows that an
// empty part is refused even when its entry exists.
TEST(HostYte, SourcePasswordIsValidWhenTheProjectRegistersIt) {
  tarvel::testing::TempDir project;
  const char* block = "47a063bac2301b01";
  struct Row {
    const char* what;
    const char* iniName;
    std::string ini;
    const char* parts[3];
    const char* block;
    int valid;
  } rows[] = {
      {"registered",
       "DB.ini",
       "[SourcePasswords]\nLine1/Mixer/Recipe=47a063bac2301b01\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       1},
      {"digits in other case, names in other case",
       "DB.ini",
       "[sourcepasswords]\nline1/MIXER/recipe=47A063BAC2301B01\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       1},
      {"DB.ini under another case",
       "db.INI",
       "[SourcePasswords]\nLine1/Mixer/Recipe=47a063bac2301b01\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       1},
      {"another block",
       "DB.ini",
       "[SourcePasswords]\nLine1/Mixer/Recipe=47a063bac2301b02\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       0},
      {"a longer registered block",
       "DB.ini",
       "[SourcePasswords]\nLine1/Mixer/Recipe=47a063bac2301b01ff\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       0},
      {"registered for another POU",
       "DB.ini",
       "[SourcePasswords]\nLine1/Mixer/Other=47a063bac2301b01\n",
       {"Line1", "Mixer", "Recipe"},
       block,
       0},
      {"not registered", "DB.ini", "[APP]\nDA=x\n", {"Line1", "Mixer", "Recipe"}, block, 0},
      {"no DB.ini", nullptr, "", {"Line1", "Mixer", "Recipe"}, block, 0},
      {"an empty block is never valid",
       "DB.ini",
       "[SourcePasswords]\nLine1/Mixer/Recipe=\n",
       {"Line1", "Mixer", "Recipe"},
       "",
       0},
      {"nor an empty part",
       "DB.ini",
       "[SourcePasswords]\nLine1//Recipe=47a063bac2301b01\n",
       {"Line1", "", "Recipe"},
       block,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one directory. Without this, the row with no DB.ini would find the previous
    // row's file, and "db.INI" could lie beside an older "DB.ini".
    for (const auto& entry : std::filesystem::directory_iterator(project.path()))
      std::filesystem::remove(entry.path());
    // A null name writes no file, which leaves the directory empty for that row.
    if (row.iniName != nullptr) project.Write(row.iniName, row.ini);
    EXPECT_EQ(YTEIsValidPOUSourcePassword(project.path().c_str(), "", row.parts[0], row.parts[1],
                                          row.parts[2], row.block),
              row.valid);
  }
  // A null part must give 0 just as an empty one does.
  EXPECT_EQ(YTEIsValidPOUSourcePassword(project.path().c_str(), "", nullptr, "b", "c", block), 0);
}

}  // namespace
