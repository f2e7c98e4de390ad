// GetPrivateProfileStringA: values, defaults, the syntax choices, truncation and name lists.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

using tarvel::testing::TempDir;

// Several tests share this text, so a new key or section also changes the expected name lists and
// their byte counts. The order of lines matters: Alpha comes in two parts with a third "dup" in
// the second, Beta uses CR LF, and the last line has no line end at all.
constexpr char kIni[] =
    "; a comment\n"
    "orphan=before any section\n"
    "[Alpha]\n"
    "key=value\n"
    "  Spaced Key  =  \t spaced value \t \n"
    "quoted=\"  keep  \"\n"
    "single='x'\n"
    "half=\"abc\n"
    "mixed=\"abc'\n"
    "doubled=\"\"a\"\"\n"
    "semi=a;b\n"
    "hash#=1\n"
    "  ; indented comment=no\n"
    "noequals\n"
    "=novalue\n"
    "dup=first\n"
    "dup=second\n"
    "eq=a=b\n"
    "[ alpha ] ignored text\n"
    "later=yes\n"
    "dup=third\n"
    "[Beta]\r\n"
    "crlf=yes\r\n"
    "empty=\r\n"
    "last=no newline";

TEST(PlatformProfile, LooksUpValuesAndDefaults) {
  TempDir dir;
  std::string ini = dir.Write("t.ini", kIni);
  struct Row {
    const char* what;
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } rows[] = {
      {"plain value", "Alpha", "key", "d", "value"},
      {"names ignore case", "ALPHA", "KEY", "d", "value"},
      {"blanks around key and value", "Alpha", "spaced key", "d", "spaced value"},
      {"double quotes keep blanks", "Alpha", "quoted", "d", "  keep  "},
      {"single quotes", "Alpha", "single", "d", "x"},
      {"one quote stays", "Alpha", "half", "d", "\"abc"},
      {"different quotes stay", "Alpha", "mixed", "d", "\"abc'"},
      {"doubled quotes give one pair", "Alpha", "doubled", "d", "\"a\""},
      {"semicolon inside a value", "Alpha", "semi", "d", "a;b"},
      {"hash is no comment", "Alpha", "hash#", "d", "1"},
      {"indented comment", "Alpha", "; indented comment", "d", "d"},
      {"line without =", "Alpha", "noequals", "d", "d"},
      {"first of duplicates", "Alpha", "dup", "d", "first"},
      {"split at the first =", "Alpha", "eq", "d", "a=b"},
      {"second part of a section", "alpha", "later", "d", "yes"},
      {"before the first section", "", "orphan", "d", "d"},
      {"CR LF lines", "Beta", "crlf", "d", "yes"},
      {"empty value is found", "Beta", "empty", "d", ""},
      {"last line without LF", "Beta", "last", "d", "no newline"},
      {"missing key: default without trailing blanks", "Beta", "none", "dflt \t ", "dflt"},
      {"missing section", "Gamma", "key", "g", "g"},
      {"null default", "Gamma", "key", nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    char out[64];
    // The filler makes an unwritten buffer visible. With zeros, the rows that expect "" would pass
    // even if the call wrote nothing.
    memset(out, '#', sizeof out);
    DWORD n = GetPrivateProfileStringA(row.section, row.key, row.def, out, sizeof out, ini.c_str());
    EXPECT_STREQ(out, row.expected);
    // The result counts the characters without the NUL, so "value" gives 5, and an empty value
    // that is found gives 0.
    EXPECT_EQ(n, strlen(row.expected));
  }
}

TEST(PlatformProfile, MissingFileGivesTheDefault) {
  TempDir dir;
  char out[16];
  EXPECT_EQ(
      GetPrivateProfileStringA("A", "k", "def", out, sizeof out, dir.File("none.ini").c_str()), 3u);
  EXPECT_STREQ(out, "def");
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "def", out, sizeof out, dir.path().c_str()), 3u)
      << "a folder reads as no file";
  EXPECT_STREQ(out, "def");
  // A null file name must also lead to the default, not to a crash.
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "def", out, sizeof out, nullptr), 3u);
}

// A FIFO would block the reader (and a device such as /dev/zero never ends): only regular
// files are read.
TEST(PlatformProfile, NoRegularFileReadsAsNoFile) {
  TempDir dir;
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.File("link.ini");
  // The check for a regular file has to look at the link's target. A check of the link itself, as
  // lstat makes it, would refuse link.ini and return "def".
  ASSERT_EQ(symlink(dir.Write("real.ini", "[A]\nk=v\n").c_str(), link.c_str()), 0);
  alarm(30);  // a hang ends the test run instead of holding it
  char out[16];
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "def", out, sizeof out, fifo.c_str()), 3u);
  EXPECT_STREQ(out, "def");
  // With a null section the call lists section names, and that way must avoid the FIFO as well.
  // The list is then empty: result 0 and a NUL in the first byte.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", out, sizeof out, fifo.c_str()), 0u);
  EXPECT_EQ(std::string(out, 1), std::string(1, '\0'));
  // Cancels the timer; left running, its signal would end the process during some later test.
  alarm(0);
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "def", out, sizeof out, link.c_str()), 1u)
      << "a link to a regular file is read";
  EXPECT_STREQ(out, "v");
}

TEST(PlatformProfile, CutsValuesToTheBuffer) {
  TempDir dir;
  std::string ini = dir.Write("t.ini", kIni);
  struct Row {
    const char* what;
    const char* key;
    const char* def;
    DWORD size;
    const char* expected;
  } rows[] = {
      {"value cut", "key", nullptr, 4, "val"},
      {"value just fits", "key", nullptr, 6, "value"},
      {"one byte: only the NUL", "key", nullptr, 1, ""},
      {"default cut", "missing", "default", 3, "de"},
  };
  // At most size - 1 characters are copied, then a NUL: size 4 cuts "value" to "val" with result
  // 3, size 6 holds all 5 characters. The default is cut in the same way, "default" in 3 bytes
  // becoming "de".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    char out[16];
    memset(out, '#', sizeof out);
    DWORD n = GetPrivateProfileStringA("Alpha", row.key, row.def, out, row.size, ini.c_str());
    EXPECT_STREQ(out, row.expected);
    EXPECT_EQ(n, strlen(row.expected));
    // The sizes in the table must stay below 16, the length of out, for this read to be inside the
    // array.
    EXPECT_EQ(out[row.size], '#') << "nothing written past the buffer";
  }
  char out[4] = {'#', '#', '#', '#'};
  // With size 0 there is no room even for a NUL, so the buffer must stay untouched. A null buffer
  // gives 0 too, whatever size is passed.
  EXPECT_EQ(GetPrivateProfileStringA("Alpha", "key", "", out, 0, ini.c_str()), 0u);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(GetPrivateProfileStringA("Alpha", "key", "", nullptr, 4, ini.c_str()), 0u);
}

TEST(PlatformProfile, ListsSectionAndKeyNames) {
  TempDir dir;
  std::string ini = dir.Write("t.ini", kIni);
  struct Row {
    const char* what;
    const char* section;
    DWORD size;
    std::string expected;  // the bytes written, both final NULs included
    // The result leaves out the final NUL of the list: "Alpha", NUL, "Beta", NUL is 11 bytes, and
    // the twelfth ends the list. A list that is cut gives size - 2, so 6 for a buffer of 8,
    // because two NULs must still fit at its end.
    DWORD result;
  } rows[] = {
      {"sections, each once", nullptr, 64, std::string("Alpha\0Beta\0\0", 12), 11},
      {"keys of a section", "Beta", 64, std::string("crlf\0empty\0last\0\0", 17), 16},
      {"sections cut", nullptr, 8, std::string("Alpha\0\0\0", 8), 6},
      {"keys cut inside a name", "Beta", 8, std::string("crlf\0e\0\0", 8), 6},
      {"keys of a missing section", "Gamma", 64, std::string("\0", 1), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    char out[64];
    memset(out, '#', sizeof out);
    // The default "x" has no part in a name list: for the missing section the result is 0 and one
    // NUL is written.
    DWORD n = GetPrivateProfileStringA(row.section, nullptr, "x", out, row.size, ini.c_str());
    EXPECT_EQ(n, row.result);
    // Compared by length, since the lists hold NULs and a C string comparison would stop after the
    // first name.
    EXPECT_EQ(std::string(out, row.expected.size()), row.expected);
  }
  // A longer list, cut: 62 bytes and two NULs in 64.
  constexpr char kAlphaKeys[] =
      "key\0Spaced Key\0quoted\0single\0half\0mixed\0doubled\0semi\0hash#\0dup\0eq\0later\0";
  // One less than sizeof drops the NUL the compiler adds but keeps the one written after "later".
  // The whole list is 72 bytes.
  std::string alphaKeys(kAlphaKeys, sizeof kAlphaKeys - 1);
  char out[64];
  // The names up to "hash#" take 59 bytes with their NULs, so 62 bytes end just after "dup". The
  // two NULs that follow close that name and the list.
  EXPECT_EQ(GetPrivateProfileStringA("Alpha", nullptr, "", out, sizeof out, ini.c_str()), 62u);
  EXPECT_EQ(std::string(out, 62), alphaKeys.substr(0, 62));
  EXPECT_EQ(out[62], '\0');
  EXPECT_EQ(out[63], '\0');
}

}  // namespace
