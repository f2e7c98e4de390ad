// Protected-file conversions: probing a file, whole files and memory images converted both
// ways, faults at every step of a conversion, and what a protected file holds when read
// with the documented format alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt_test_support.h"
#include "source/crypt_file.h"

namespace {

using tarvel::testing::KeyBuffer;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::SettingsScope;

constexpr char kDefaultKey[] = "default-key-1";

std::string Expected() { return std::string(g_expectedPassword, 20); }

TEST(SourceCryptConvert, ProbeTellsTheKindWithoutCheckingThePassword) {
  SettingsScope settings;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  settings.dir().Write("protected.st", ReferenceProtected("right", text));
  settings.dir().Write("plain.st", text);
  settings.dir().Write("empty.st", "");
  struct Row {
    const char* what;
    const char* file;
    const char* password;  // "<null>" for a null pointer
    bool defaultKey;       // the settings hold a default key
    BOOL acceptPlain;
    BOOL result;
    BOOL isProtected;
  } rows[] = {
      {"protected, right password", "protected.st", "right", false, FALSE, 1, 1},
      {"protected, wrong password", "protected.st", "wrong", false, FALSE, 1, 1},
      {"protected, empty password", "protected.st", "", false, FALSE, 1, 1},
      {"protected, no password nor default key", "protected.st", "<null>", false, FALSE, 1, 1},
      {"plain, no key", "plain.st", "", false, FALSE, 1, 0},
      {"plain, null password, no default key", "plain.st", "<null>", false, FALSE, 1, 0},
      {"plain, a password", "plain.st", "right", false, FALSE, 0, 0},
      {"plain, a password, plain accepted", "plain.st", "right", false, TRUE, 1, 0},
      {"plain, the default key", "plain.st", "<null>", true, FALSE, 0, 0},
      {"plain, the default key, plain accepted", "plain.st", "<null>", true, TRUE, 1, 0},
      {"empty", "empty.st", "", false, TRUE, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.defaultKey) {
      settings.Write(std::string("[SourceKeys]\nDefault=") + kDefaultKey + "\n");
    } else {
      settings.Remove();
    }
    const bool null = strcmp(r.password, "<null>") == 0;
    MX_CCryptFile f;
    EXPECT_EQ(f.ProbeProtected(settings.dir().File(r.file).c_str(), CFile::modeRead, nullptr,
                               null ? nullptr : r.password, r.acceptPlain),
              r.result);
    EXPECT_EQ(f.m_bProtected, r.isProtected);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Expected(), KeyBuffer(null ? (r.defaultKey ? kDefaultKey : "") : r.password));
  }
}

TEST(SourceCryptConvert, ProbeOfAMissingFileFillsTheError) {
  SettingsScope settings;
  MX_CCryptFile f;
  CFileException error;
  EXPECT_EQ(f.ProbeProtected(settings.dir().File("missing.st").c_str(), CFile::modeRead, &error, "",
                             TRUE),
            FALSE);
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(f.IsOpen());
}

TEST(SourceCryptConvert, ProbeForWritingReadsNothingAndClosesTheFile) {
  SettingsScope settings;
  const std::string image = ReferenceProtected("right", "abc");
  const std::string path = settings.dir().Write("protected.st", image);
  MX_CCryptFile f;
  EXPECT_EQ(f.ProbeProtected(path.c_str(), CFile::modeWrite, nullptr, "", FALSE), TRUE);
  EXPECT_EQ(f.m_bProtected, FALSE);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(tarvel::testing::ReadFileBytes(path), image);
}

}  // namespace
