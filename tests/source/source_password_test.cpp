// Source password verification: VerifyPouSourceFile's results and the exact bytes of the
// caller's buffer, the DA value, the hexadecimal TEA text, the key setting, and the YTE
// library loaded for one call and freed again.
#include "source/source_password.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypt_test_support.h"
#include "source_password_fixtures.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::EnvGuard;
using tarvel::testing::HexTeaText;
using tarvel::testing::KeySettings;
using tarvel::testing::PasswordBlock;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::SettingsScope;
using tarvel::testing::StfFile;
using tarvel::testing::TeaKey;
using tarvel::testing::TeaTextOf;
using tarvel::testing::TempDir;

// Runs source password verification against project folders made on disk, with the key in a
// settings file and a fake YTE library that logs its calls. A typical test writes a .stf file and
// a DB.ini, calls VerifyPouSourceFile, then looks at the result, the caller's 21 bytes and the
// logged calls. The library folder, the fake's answer and the log's path travel in environment
// variables, so they have to be set before the call, and the log cleared between rows. Other tests
// take single steps apart: the key setting, the DA value, the hexadecimal text and the paths.
constexpr TeaKey kKey = {{0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}};
constexpr char kFakeYte[] = TARVEL_FAKE_YTE_DIR;
// A library that is found but lacks the check function; verification answers -2, as it does when
// no library is found.
constexpr char kYteWithoutCheck[] = TARVEL_YTE_WITHOUT_CHECK_DIR;

SourcePasswordKey Key(const TeaKey& k) { return {{k.w[0], k.w[1], k.w[2], k.w[3]}}; }

// The six texts of each call the fake YTE library wrote down.
std::vector<std::vector<std::string>> YteCalls(const std::string& log) {
  std::vector<std::vector<std::string>> calls;
  std::string bytes = ReadFileBytes(log);
  // The log exists only once the fake has been called, so a missing file means no calls and not an
  // error.
  if (bytes == "<missing>") return calls;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::vector<std::string> call;
    for (int i = 0; i < 6; ++i) {
      size_t colon = bytes.find(':', pos);
      size_t length = std::stoul(bytes.substr(pos, colon - pos));
      call.push_back(bytes.substr(colon + 1, length));
      // Each text is stored as its length, a colon, the bytes and one separator. For 6:abcdef at
      // position 0 the colon is at 1 and the next text starts at 1 + 1 + 6 + 1 = 9. Going by
      // length lets a text hold colons or line ends.
      pos = colon + 1 + length + 1;
    }
    calls.push_back(call);
  }
  return calls;
}

bool Loaded(const std::string& library) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process and never loads it.
  // The handle still counts as a reference, so without the dlclose this probe would itself keep
  // the library loaded.
  void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

// A project folder, the installation's key, and the fake YTE library logging its calls.
class SourcePassword : public ::testing::Test {
 protected:
  SourcePassword()
      : m_libraryPath("TARVEL_LIBRARY_PATH", kFakeYte),
        m_log("TARVEL_FAKE_YTE_LOG", m_logDir.File("yte.log").c_str()),
        m_result("TARVEL_FAKE_YTE_RESULT", "1") {
    // Verification compares the caller's key with this configured one, so tests pass Key(kKey)
    // unless they want a refusal.
    m_settings.Write(KeySettings(kKey));
  }

  const std::string& Base() const { return m_project.path(); }
  // Writes `bytes` to `relative` inside the project, making its folders.
  void WriteProjectFile(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(m_project.path()) / relative;
    std::filesystem::create_directories(p.parent_path());
    m_project.Write(relative, bytes);
  }
  std::vector<std::vector<std::string>> Calls() const { return YteCalls(m_logDir.File("yte.log")); }
  // The log grows from call to call, so a row that counts its own calls has to delete it first.
  void ClearCalls() const { std::remove(m_logDir.File("yte.log").c_str()); }

  SettingsScope m_settings;
  TempDir m_project;
  // Must stay declared before m_log, whose initializer takes a path from this folder; members are
  // built in declaration order.
  TempDir m_logDir;
  EnvGuard m_libraryPath;
  EnvGuard m_log;
  EnvGuard m_result;
};

TEST_F(SourcePassword, VerifyResultsAndTheBufferAfterwards) {
  const std::string block = PasswordBlock(kKey, "Plant7");
  // The block is 16 hexadecimal digits and four zero bytes; one closing zero makes the 21 bytes a
  // caller has to provide.
  const std::string deciphered = block + std::string(1, '\0');
  // What a refusal leaves behind depends on its cause. A bad folder, a missing or empty file and a
  // wrong key leave the buffer alone; a header that is cut short or not protected sets the first
  // byte to zero; a decoded text that is not allowed leaves the deciphered block; and a YTE that
  // is absent, incomplete or says no gives 21 zeros.
  const std::string untouched(21, '#');
  const std::string firstZero = std::string(1, '\0') + std::string(20, '#');
  const std::string zeros(21, '\0');
  TempDir empty;
  WriteProjectFile("DB.ini", "[APP]\nDA=" + HexTeaText(kKey, "Da1") + "\n");

  enum BaseKind { kNull, kEmpty, kMissing, kProject, kProjectSlash };
  struct Row {
    const char* what;
    BaseKind base;
    const std::string* file;  // bytes of a/b/c.stf; null: no file
    int wrongWord;            // -1: the configured key; else that word differs
    const char* yteFolder;    // TARVEL_LIBRARY_PATH
    const char* yteResult;
    int result;
    std::string buffer;
    size_t calls;
  };
  const std::string valid = StfFile(block);
  const std::string none;
  const std::string plain = "PROGRAM p\r\nEND_PROGRAM\r\n";
  // This block and the next two have a well-formed header and decipher with the right key, but to
  // a text with a blank, with a hyphen or with nothing in it. They must be refused before YTE is
  // asked, hence zero calls.
  const std::string blank = StfFile(PasswordBlock(kKey, "Plant 7"));
  const std::string punct = StfFile(PasswordBlock(kKey, "Plant-7"));
  const std::string empty8 = StfFile(PasswordBlock(kKey, ""));
  // A full header is 21 bytes, the marker and the 20-byte block; this keeps the marker and 11
  // bytes of the block.
  const std::string shortHeader = valid.substr(0, 12);
  const Row rows[] = {
      {"null base folder", kNull, &valid, -1, kFakeYte, "1", -3, untouched, 0},
      {"empty base folder", kEmpty, &valid, -1, kFakeYte, "1", -3, untouched, 0},
      {"base folder that does not exist", kMissing, &valid, -1, kFakeYte, "1", -3, untouched, 0},
      {"missing file", kProject, nullptr, -1, kFakeYte, "1", -5, untouched, 0},
      {"empty file", kProject, &none, -1, kFakeYte, "1", -1, untouched, 0},
      {"plain file", kProject, &plain, -1, kFakeYte, "1", -1, firstZero, 0},
      {"header cut short", kProject, &shortHeader, -1, kFakeYte, "1", -1, firstZero, 0},
      {"wrong key in word 0", kProject, &valid, 0, kFakeYte, "1", -2, untouched, 0},
      {"wrong key in word 1", kProject, &valid, 1, kFakeYte, "1", -2, untouched, 0},
      {"wrong key in word 2", kProject, &valid, 2, kFakeYte, "1", -2, untouched, 0},
      {"wrong key in word 3", kProject, &valid, 3, kFakeYte, "1", -2, untouched, 0},
      {"block decoding to a text with a blank", kProject, &blank, -1, kFakeYte, "1", -2,
       PasswordBlock(kKey, "Plant 7") + '\0', 0},
      {"block decoding to a text with punctuation", kProject, &punct, -1, kFakeYte, "1", -2,
       PasswordBlock(kKey, "Plant-7") + '\0', 0},
      {"block decoding to the empty text", kProject, &empty8, -1, kFakeYte, "1", -2,
       PasswordBlock(kKey, "") + '\0', 0},
      {"YTE missing", kProject, &valid, -1, empty.path().c_str(), "1", -2, zeros, 0},
      {"YTE without the function", kProject, &valid, -1, kYteWithoutCheck, "1", -2, zeros, 0},
      {"YTE says no", kProject, &valid, -1, kFakeYte, "0", -2, zeros, 1},
      {"valid file", kProject, &valid, -1, kFakeYte, "1", 1, deciphered, 1},
      {"YTE's other non-zero results are valid too", kProject, &valid, -1, kFakeYte, "-7", 1,
       deciphered, 1},
      {"base folder ending with a separator", kProjectSlash, &valid, -1, kFakeYte, "1", 1,
       deciphered, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clears the file of the row before, without which the missing-file row would find one.
    std::filesystem::remove_all(Base() + "/a");
    if (row.file != nullptr) WriteProjectFile("a/b/c.stf", *row.file);
    m_libraryPath.Set(row.yteFolder);
    m_result.Set(row.yteResult);
    ClearCalls();
    TeaKey key = kKey;
    // Flips a single bit, so 01234567 in word 0 becomes 01234467. The file stays valid, and the -2
    // shows that each of the four words takes part in the comparison.
    if (row.wrongWord >= 0) key.w[row.wrongWord] ^= 0x100u;
    const std::string missing = Base() + "/nothing-here";
    // Named like the string above it because base may point into either until the call is done; a
    // temporary would be gone by then.
    const std::string slash = Base() + "/";
    const char* base = row.base == kNull      ? nullptr
                       : row.base == kEmpty   ? ""
                       : row.base == kMissing ? missing.c_str()
                       : row.base == kProject ? Base().c_str()
                                              : slash.c_str();
    // Eleven bytes longer than the function may write and filled with #, so that a write past the
    // end and a byte left alone can both be seen.
    char buffer[32];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(VerifyPouSourceFile(base, Key(key), "a", "b", "c", buffer), row.result);
    EXPECT_EQ(std::string(buffer, 21), row.buffer);
    EXPECT_EQ(std::string(buffer + 21, sizeof buffer - 21), std::string(11, '#'))
        << "nothing written past the 21 bytes";
    EXPECT_EQ(Calls().size(), row.calls);
  }
}

TEST_F(SourcePassword, TheYteLibraryGetsWhatTheModuleGathered) {
  const std::string block = PasswordBlock(kKey, "Plant7");
  WriteProjectFile("Line 1/Mixer/Recipe.stf", StfFile(block));
  // The CRC entry makes DA plain text instead of enciphered text, so YTE is expected to see
  // abcdef, the entry without its last three characters.
  WriteProjectFile("DB.ini", "[APP]\nCRC=1234\nDA=abcdef123\n");
  char buffer[21];
  ASSERT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "Line 1", "Mixer", "Recipe", buffer), 1);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The password goes to YTE as the block's 16 hexadecimal digits, not as the word Plant7, and
  // without the zero padding.
  const std::vector<std::string> expected = {Base(),  "abcdef", "Line 1",
                                             "Mixer", "Recipe", block.substr(0, 16)};
  EXPECT_EQ(calls[0], expected);
}

TEST_F(SourcePassword, FileNamesDifferingOnlyInCaseAreFound) {
  const std::string block = PasswordBlock(kKey, "Plant7");
  struct Row {
    const char* what;
    const char* stf;  // the file's name in the project
    const char* ini;
    int result;
    const char* da;  // the DA value YTE sees
  } rows[] = {
      {"exact names", "a/b/c.stf", "DB.ini", 1, "Da1"},
      {"the file's name in other case", "a/b/C.STF", "DB.ini", 1, "Da1"},
      {"DB.ini in other case", "a/b/c.stf", "db.INI", 1, "Da1"},
      {"a folder in other case is not looked up", "A/b/c.stf", "DB.ini", -5, nullptr},
      {"a name that differs otherwise", "a/b/c1.stf", "DB.ini", -5, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Starts from an empty project, since a file left by the previous row could match in place of
    // the one under test.
    std::filesystem::remove_all(Base());
    std::filesystem::create_directories(Base());
    WriteProjectFile(row.stf, StfFile(block));
    WriteProjectFile(row.ini, "[APP]\nDA=" + HexTeaText(kKey, "Da1") + "\n");
    ClearCalls();
    char buffer[21];
    EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer), row.result);
    auto calls = Calls();
    // A null da stands for no call at all, as the file is not found. Where there is a call, Da1
    // proves that DB.ini was found under its changed name, because a missing one would give YTE an
    // empty value.
    ASSERT_EQ(calls.size(), row.da != nullptr ? 1u : 0u);
    if (row.da != nullptr) {
      EXPECT_EQ(calls[0][1], row.da);
    }
  }
  // Where the exact name exists it is the one read, whatever else the folder holds.
  std::filesystem::remove_all(Base());
  // This file is not protected and would give -1 if it were read, so the result 1 shows which of
  // the two was opened.
  WriteProjectFile("a/b/C.stf", "plain");
  WriteProjectFile("a/b/c.stf", StfFile(block));
  char buffer[21];
  EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer), 1);
}

TEST_F(SourcePassword, PathsThatDoNotFitAreRefusedNotCut) {
  const std::string block = PasswordBlock(kKey, "Plant7");
  // base + "/" + part1 + "/b/c.stf" with its NUL: the longest that fits takes 2500 bytes.
  const size_t fixed = Base().size() + 1 + std::string("/b/c.stf").size() + 1;
  // A long part 1 of nested folders of at most 200 bytes each, so the file system takes it.
  auto part1Of = [&](size_t total) {
    // The part fills what the fixed pieces leave: a base of 20 bytes makes fixed 20 + 1 + 8 + 1 =
    // 30, so a total of 2500 needs a part of 2470 bytes.
    std::string part(total - fixed, 'p');
    // Slashes at 200, 401, 602 and so on leave 200 bytes between them, below the usual limit of
    // 255 for one name.
    for (size_t i = 200; i < part.size(); i += 201) part[i] = '/';
    // A slash in the last place would double the one before b; a letter instead keeps the length
    // exact.
    if (part.back() == '/') part.back() = 'q';
    return part;
  };
  // With the file there, 2500 bytes are read; 2501 are refused without a look at the file.
  for (size_t total : {size_t{2499}, size_t{2500}, size_t{2501}}) {
    SCOPED_TRACE(total);
    std::string part1 = part1Of(total);
    WriteProjectFile(part1 + "/b/c.stf", StfFile(block));
    // Counts the path again from its pieces, since a part one byte off would move the boundary and
    // test the wrong side of it.
    ASSERT_EQ(Base().size() + 1 + part1.size() + 8 + 1, total);
    char buffer[21];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), part1.c_str(), "b", "c", buffer),
              total <= 2500 ? 1 : -5);
    if (total > 2500) {
      EXPECT_EQ(std::string(buffer, 21), std::string(21, '#'));
    }
  }
}

TEST_F(SourcePassword, DirectoriesAndOtherNonRegularFilesCannotBeOpened) {
  // A folder with the file's name exists as a path, so finding the name is not enough to count as
  // a file.
  std::filesystem::create_directories(Base() + "/a/b/c.stf");
  char buffer[21];
  EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer), -5);
  // mkfifo fails on a name that is taken, so the folder has to go first.
  std::filesystem::remove_all(Base() + "/a/b/c.stf");
  // A plain open for reading waits on a FIFO until a writer comes, and here none ever does.
  ASSERT_EQ(mkfifo((Base() + "/a/b/c.stf").c_str(), 0600), 0);
  EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer), -5)
      << "a FIFO without a writer neither hangs nor is read";
}

// An unusable DB.ini is no refusal, unlike an unusable .stf file: the DA value is empty, YTE is
// still asked, and its answer decides.
TEST_F(SourcePassword, ADbIniThatIsNoRegularFileReadsAsNone) {
  const std::string block = PasswordBlock(kKey, "Plant7");
  WriteProjectFile("a/b/c.stf", StfFile(block));
  ASSERT_EQ(mkfifo((Base() + "/DB.ini").c_str(), 0600), 0);
  alarm(30);  // a hang ends the test run instead of holding it
  char buffer[21];
  const int result = VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer);
  // Cancels the timer, which would otherwise end the process during a later test.
  alarm(0);
  EXPECT_EQ(result, 1);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u) << "YTE is asked as for a missing DB.ini";
  EXPECT_EQ(calls[0][1], "") << "no DA value";
}

TEST_F(SourcePassword, WithoutAConfiguredKeyEverythingIsRefused) {
  WriteProjectFile("a/b/c.stf", StfFile(PasswordBlock(kKey, "Plant7")));
  WriteProjectFile("DB.ini", "[APP]\nDA=" + HexTeaText(kKey, "Da1") + "\n");
  struct Row {
    const char* what;
    const char* settings;  // null: no settings file
  } rows[] = {
      {"no settings file", nullptr},
      {"no entry", "[SourceKeys]\nDefault=x\n"},
      {"empty entry", "[SourcePassword]\nKey=\n"},
      {"three words", "[SourcePassword]\nKey=01234567 89abcdef fedcba98\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.settings != nullptr)
      m_settings.Write(row.settings);
    else
      m_settings.Remove();
    // The first key is the one the file was made with, yet it too gets -2 with the buffer left
    // alone, because there is no configured key to compare it with.
    for (const TeaKey& key : {kKey, TeaKey{{0, 0, 0, 0}}}) {
      char buffer[21];
      memset(buffer, '#', sizeof buffer);
      EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(key), "a", "b", "c", buffer), -2);
      EXPECT_EQ(std::string(buffer, 21), std::string(21, '#'));
      char value[kDaValueSize];
      EXPECT_EQ(ReadDaValue((Base() + "/DB.ini").c_str(), Key(key), value, 0), -2);
    }
  }
  // Looks at the module-wide key after the last row, whose three-word entry must not count as a
  // key that is present.
  EXPECT_EQ(g_sourcePasswordKey.present, 0);
  EXPECT_TRUE(Calls().empty());
}

// Words may carry 0x, be shorter than eight digits and be parted by blanks or commas: "0x1, 0X2,3
// , ffffffff" reads as 1, 2, 3 and FFFFFFFF. A ninth digit would not fit 32 bits and makes the
// whole entry malformed; it is not cut.
TEST(SourcePasswordKey, SettingValues) {
  SettingsScope settings;
  struct Row {
    const char* what;
    const char* value;
    tarvel::SourcePasswordKeySetting result;
    SourcePasswordKey key;
  } rows[] = {
      {"four words",
       "01234567 89abcdef FEDCBA98 76543210",
       tarvel::SourcePasswordKeySetting::kPresent,
       {{0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}}},
      {"0x, commas and short words",
       "0x1, 0X2,3 , ffffffff",
       tarvel::SourcePasswordKeySetting::kPresent,
       {{1, 2, 3, 0xFFFFFFFFu}}},
      {"missing", nullptr, tarvel::SourcePasswordKeySetting::kMissing, {}},
      {"five words", "1 2 3 4 5", tarvel::SourcePasswordKeySetting::kMalformed, {}},
      {"nine digits", "1 2 3 123456789", tarvel::SourcePasswordKeySetting::kMalformed, {}},
      {"not hexadecimal", "1 2 3 4g", tarvel::SourcePasswordKeySetting::kMalformed, {}},
      {"a bare 0x", "1 2 3 0x", tarvel::SourcePasswordKeySetting::kMalformed, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // For the missing value this writes an empty settings file, so the file is there but the entry
    // is not.
    settings.Write(row.value ? std::string("[SourcePassword]\nKey=") + row.value + "\n" : "");
    // Filled with sevens so that a missing or malformed entry has to clear all four words; a
    // half-read key such as 1 2 3 7 would fail the comparison.
    SourcePasswordKey key = {{7, 7, 7, 7}};
    EXPECT_EQ(tarvel::ReadSourcePasswordKeySetting(&key), row.result);
    EXPECT_EQ(memcmp(&key, &row.key, sizeof key), 0);
  }
}

// With a CRC entry the last three characters of DA are dropped and the rest is cut to 19. So 123
// succeeds with an empty value, 12 is too short and gives -1, and 149 characters leave 146, of
// which 19 and a terminator fill the 20 bytes. Without CRC, DA is deciphered with the key, and an
// empty outcome gives -1.
TEST_F(SourcePassword, DaValueAndWhatYteIsAsked) {
  const std::string da149(149, 'v');
  struct Row {
    const char* what;
    std::string ini;
    int daResult;       // ReadDaValue with the plain flag the "CRC" entry gives
    std::string value;  // the value afterwards, which YTE is asked with
  } rows[] = {
      {"CRC present, DA of nine characters: the first six", "[APP]\nCRC=77\nDA=abcdef123\n", 1,
       "abcdef"},
      {"CRC present, DA of three: empty", "[APP]\nCRC=77\nDA=123\n", 1, ""},
      {"CRC present, DA of two: no value", "[APP]\nCRC=77\nDA=12\n", -1, ""},
      {"CRC present, DA of 149: 19 characters", "[APP]\nCRC=77\nDA=" + da149 + "\n", 1,
       std::string(19, 'v')},
      {"CRC present, DA absent", "[APP]\nCRC=77\n", -1, ""},
      {"CRC absent: DA deciphered", "[APP]\nDA=" + HexTeaText(kKey, "Plant7") + "\n", 1, "Plant7"},
      {"CRC empty counts as absent", "[APP]\nCRC=\nDA=" + HexTeaText(kKey, "Plant7") + "\n", 1,
       "Plant7"},
      {"CRC absent, DA deciphering to nothing", "[APP]\nDA=" + HexTeaText(kKey, "") + "\n", -1, ""},
      {"DA absent", "[APP]\nOther=1\n", -1, ""},
      {"no DB.ini", "", -1, ""},
  };
  const std::string block = PasswordBlock(kKey, "Plant7");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(Base() + "/DB.ini");
    if (!row.ini.empty()) WriteProjectFile("DB.ini", row.ini);
    // Searches for the entry with its value, because an empty CRC entry counts as absent.
    // ReadDaValue takes this as a flag from its caller, while ValidatePouSourcePassword gets no
    // flag and must reach the same value from the file itself.
    const bool plain = row.ini.find("CRC=77") != std::string::npos;
    char value[kDaValueSize + 4];
    memset(value, '#', sizeof value);
    EXPECT_EQ(ReadDaValue((Base() + "/DB.ini").c_str(), Key(kKey), value, plain ? 1 : 0),
              row.daResult);
    // Holds for the failing rows as well: after -1 the buffer is a terminated empty string, not
    // the # filling.
    EXPECT_EQ(std::string(value), row.value);
    EXPECT_EQ(std::string(value + kDaValueSize, 4), "####") << "nothing past 20 bytes";

    ClearCalls();
    // The block's zero padding ends the C string after its 16 digits.
    EXPECT_EQ(ValidatePouSourcePassword(Base().c_str(), Key(kKey), "a", "b", "c", block.c_str()),
              1);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << "YTE is asked with an empty value too";
    EXPECT_EQ(calls[0][1], row.value);
  }
  // A refused key: no value, and YTE is not asked.
  WriteProjectFile("DB.ini", "[APP]\nDA=abc\n");
  ClearCalls();
  TeaKey other = kKey;
  other.w[2] = 0;
  char value[kDaValueSize];
  // A refused key gives -2, which a caller can tell from the -1 for a DA that is absent or
  // unusable.
  EXPECT_EQ(ReadDaValue((Base() + "/DB.ini").c_str(), Key(other), value, 0), -2);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(ValidatePouSourcePassword(Base().c_str(), Key(other), "a", "b", "c", block.c_str()), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SourcePassword, YteIsFreedAfterEachCall) {
  const std::string fake = std::string(kFakeYte) + "/libYTE.so";
  const std::string without = std::string(kYteWithoutCheck) + "/libYTE.so";
  WriteProjectFile("a/b/c.stf", StfFile(PasswordBlock(kKey, "Plant7")));
  // A library already loaded before the loop would make every later check fail for the wrong
  // reason.
  ASSERT_FALSE(Loaded(fake));
  for (const std::string& library : {fake, without}) {
    SCOPED_TRACE(library);
    m_libraryPath.Set(std::filesystem::path(library).parent_path().c_str());
    char buffer[21];
    // Repeats the call to show that each one loads and frees afresh. The library without the
    // function matters as much as the fake, because there the call gives up after loading has
    // already succeeded.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "a", "b", "c", buffer),
                library == fake ? 1 : -2);
      EXPECT_FALSE(Loaded(library)) << "still loaded after call " << i;
    }
  }
  // Six calls were made in all, but only the three with the fake can write to the log.
  EXPECT_EQ(Calls().size(), 3u) << "the fake was really called";
}

TEST_F(SourcePassword, WithTheStandInTheProjectsRegisterDecides) {
  m_libraryPath.Set(nullptr);  // the YTE stand-in, beside the platform library
  const std::string block = PasswordBlock(kKey, "Plant7");
  WriteProjectFile("Line1/Mixer/Recipe.stf", StfFile(block));
  WriteProjectFile("Line1/Mixer/Copy.stf", StfFile(block));
  // Registers the block's digits for Recipe alone. Copy.stf holds the same bytes, so its refusal
  // shows that the names are part of the lookup and not just the password.
  WriteProjectFile("DB.ini", "[APP]\nDA=" + HexTeaText(kKey, "Da1") + "\n[SourcePasswords]\n" +
                                 "Line1/Mixer/Recipe=" + block.substr(0, 16) + "\n");
  char buffer[21];
  EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "Line1", "Mixer", "Recipe", buffer), 1);
  EXPECT_EQ(std::string(buffer, 21), block + '\0');
  EXPECT_EQ(VerifyPouSourceFile(Base().c_str(), Key(kKey), "Line1", "Mixer", "Copy", buffer), -2)
      << "the same header under a name the project did not register it for";
  EXPECT_EQ(std::string(buffer, 21), std::string(21, '\0'));
  EXPECT_TRUE(Calls().empty()) << "the fake was not asked";
}

TEST(SourcePasswordDecode, HexTeaText) {
  const TeaKey zero = {{0, 0, 0, 0}};
  // The published TEA test vector: key 0, block (0, 0) enciphers to (0x41EA3A0A, 0x94BAA940).
  uint32_t y = 0, z = 0;
  // Checks the fixture's own cipher first, since rows below use HexTeaText and TeaTextOf to make
  // their input and expected text.
  tarvel::testing::TeaEncipherForTest(&y, &z, zero);
  ASSERT_EQ(y, 0x41EA3A0Au);
  ASSERT_EQ(z, 0x94BAA940u);
  uint32_t v[2] = {0x41EA3A0Au, 0x94BAA940u};
  const uint32_t k0[4] = {0, 0, 0, 0};
  tarvel::TeaDecipher(v, k0);
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0u);

  // The first eight and the last eight characters each give one word, read as hexadecimal up to
  // the first byte that is no digit. 0123456789ab gives 01234567 and 456789AB, which overlap; 1a2B
  // is shorter than eight and gives 1A2B twice; 12g45678abcdefgh gives 12 and ABCDEF. A leading
  // sign gives 0, although strtoul would accept it.
  struct Row {
    const char* what;
    TeaKey key;
    std::string text;
    std::string expected;
  } rows[] = {
      {"the test vector deciphers to zeros: the empty text", zero, "41ea3a0a94baa940", ""},
      {"in upper case too", zero, "41EA3A0A94BAA940", ""},
      {"eight characters", kKey, HexTeaText(kKey, "Pass1234"), "Pass1234"},
      {"ends at the first zero byte", kKey, HexTeaText(kKey, std::string("ab\0cdefg", 8)), "ab"},
      {"shorter than 8: both words from the whole text", kKey, "1a2B",
       TeaTextOf(kKey, 0x1A2B, 0x1A2B)},
      {"12 characters: the first 8 and the last 8", kKey, "0123456789ab",
       TeaTextOf(kKey, 0x01234567u, 0x456789ABu)},
      {"20 characters: the middle is not read", kKey, "89abcdefXXXX01234567",
       TeaTextOf(kKey, 0x89ABCDEFu, 0x01234567u)},
      {"no hexadecimal digit: both words 0", kKey, "zzzzzzzzqqqqqqqq", TeaTextOf(kKey, 0, 0)},
      {"digits up to the first byte that is none", kKey, "12g45678abcdefgh",
       TeaTextOf(kKey, 0x12, 0xABCDEF)},
      {"a sign after 0x is no digit", kKey, "-1234567+1234567", TeaTextOf(kKey, 0, 0)},
      {"empty", kKey, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(std::string(DecodeHexTeaText(Key(row.key), row.text.c_str())), row.expected);
  }
  // Holds lower-case digits, as HexTeaText prints them with %08x; the loop below raises the copy.
  const std::string upper = HexTeaText(kKey, "Pass1234");
  std::string shouted = upper;
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : shouted) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_STREQ(DecodeHexTeaText(Key(kKey), shouted.c_str()), "Pass1234") << "upper case";
  EXPECT_STREQ(DecodeHexTeaText(Key(kKey), nullptr), "");
}

TEST(SourcePasswordPaths, SeparatorsAndPathExists) {
  // Both slashes count on this platform too, while NUL does not, so looking at the first character
  // of an empty text finds no separator.
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_FALSE(IsPathSeparator(':'));
  EXPECT_FALSE(IsPathSeparator('\0'));
  TempDir dir;
  dir.Write("file", "x");
  struct Row {
    const char* what;
    std::string path;
    int exists;
  } rows[] = {
      {"a folder", dir.path(), 1},
      {"a file", dir.File("file"), 1},
      {"exactly that text: a trailing separator finds nothing", dir.path() + "/", 0},
      {"a backslash neither", dir.path() + "\\", 0},
      {"missing", dir.File("none"), 0},
      {"empty", "", 0},
  };
  // stat would accept a folder written with a trailing slash, but PathExists must answer 0 for it,
  // even though VerifyPouSourceFile takes a base folder that ends with one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(PathExists(row.path.c_str()), row.exists);
  }
  EXPECT_EQ(PathExists(nullptr), 0);
}

}  // namespace
