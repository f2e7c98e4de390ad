// File names in the messages of both tools: control characters are shown escaped, never
// written raw to the terminal (apps/common/escaped_name.h); through the real programs and on its
// own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/common/escaped_name.h"
#include "apps/run_protect.h"
#include "support/temp_dir.h"

namespace {

using tarvel::EscapedName;
using tarvel::testing::RunPrint;
using tarvel::testing::RunProtect;
using tarvel::testing::TempDir;

TEST(AppsNames, ControlCharactersAreEscapedAndTheRestKept) {
  // Line end, tab and carriage return get a letter, other controls three octal digits, so ESC
  // shows as the four characters \033. A backslash is doubled, which keeps a name that spells out
  // \033 apart from one that holds ESC. U+009B is C2 9B in UTF-8 and shows both bytes, \302\233;
  // the lone byte E9 and the cut sequence E6 B0 stay as they are. Literals are split before "2J"
  // because a hexadecimal escape would swallow the 2.
  struct Row {
    const char* what;
    std::string name;
    std::string shown;
  } rows[] = {
      {"a plain name", "plant/FB_Conveyor.st", "plant/FB_Conveyor.st"},
      {"ESC of a title sequence", "a\033]0;owned\007.st", "a\\033]0;owned\\007.st"},
      {"line end, tab, carriage return", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"a backslash, so that the escape is unambiguous", "a\\033", "a\\\\033"},
      {"NUL-free low controls and DEL", std::string("\x01\x1f\x7f"), "\\001\\037\\177"},
      {"letters of other scripts in UTF-8", "F\xC3\xBC\xC3\x9F/\xE6\xB0\xB4.st",
       "F\xC3\xBC\xC3\x9F/\xE6\xB0\xB4.st"},
      {"a C1 CSI in UTF-8",
       "a\xC2\x9B"
       "2J",
       "a\\302\\2332J"},
      {"a lone C1 byte",
       "a\x9B"
       "2J",
       "a\\2332J"},
      {"a 1252 letter alone", "caf\xE9.st", "caf\xE9.st"},
      {"a sequence cut short", "a\xE6\xB0", "a\xE6\xB0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(EscapedName(row.name), row.shown);
  }
}

// The names a user or another user may give files: each message shows them escaped.
TEST(AppsNames, TarvelPrintEscapesNamesInMessagesAndCount) {
  TempDir dir;
  // A title sequence ended by BEL, a line end and a clear-screen sequence. It holds no slash, so
  // it can serve as one file name.
  const std::string hostile = "x\033]0;owned\007\n\033[2J";
  const std::string shown = "x\\033]0;owned\\007\\n\\033[2J";
  const std::string source = dir.Write(hostile + ".st", "PROGRAM Shown\nx := 1;\nEND_PROGRAM\n");
  const std::string info =
      dir.Write(hostile + "-info.st", "PROGRAM Marked\nx := 1; (* #info *)\nEND_PROGRAM\n");
  // The folder holds nothing but the link, so a run over it can report only that.
  ASSERT_EQ(mkdir(dir.File("below").c_str(), 0700), 0);
  // The target "gone" is looked up beside the link and is never created, so the link dangles.
  ASSERT_EQ(symlink("gone", dir.File("below/" + hostile + ".st").c_str()), 0);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string out;  // expected on standard output ("" for nothing)
    std::string err;  // expected in standard error
  } rows[] = {
      {"a missing file",
       {"--device", "test", dir.File(hostile + "gone.st")},
       "",
       dir.File(shown + "gone.st") + ": "},
      {"a broken link below a folder",
       {"--device", "test", dir.File("below")},
       "",
       dir.File("below/" + shown + ".st") + ": broken symbolic link"},
      {"--count",
       {"--count", "--device", "test", source},
       dir.File(shown + ".st") + ": folios=1",
       ""},
      {"a warning about the source",
       {"--device", "test", info},
       "",
       dir.File(shown + "-info.st") + ": warning: "},
      {"an output that is the source",
       {"-o", dir.File(hostile + ".pdf"), source},
       "",
       "is the source " + dir.File(shown + ".st")},
  };
  // A hard link gives the source a second name ending in .pdf, so that the -o row names the source
  // itself as its output. It must exist before the loop runs that row.
  link(source.c_str(), dir.File(hostile + ".pdf").c_str());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint(row.args);
    // No raw ESC may reach either stream, whichever of them the row expects text on.
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
    // This is a substring search, and an empty expectation is found in any output.
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
  }
}

TEST(AppsNames, TarvelProtectEscapesNamesInMessagesAndReports) {
  TempDir dir;
  const std::string hostile = "x\033]0;owned\007\n\033[2J";
  const std::string shown = "x\\033]0;owned\\007\\n\\033[2J";
  const std::string file = dir.Write(hostile + ".st", "PROGRAM P\nEND_PROGRAM\n");
  // The unknown-option row puts the same bytes in an argument that is no file name, since the
  // message repeats it too. Appending "gone" to the existing file's path gives the missing one,
  // shown as ".stgone".
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } rows[] = {
      {"probe", {"probe", file}, dir.File(shown + ".st") + ": plain\n", ""},
      {"a missing file", {"probe", file + "gone"}, "", dir.File(shown + ".stgone") + ": "},
      {"unprotect of a plain file",
       {"unprotect", "--password-stdin", file},
       dir.File(shown + ".st") + ": plain, left as it is",
       ""},
      {"an unknown option", {"probe", "--" + hostile}, "", "unknown option --" + shown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each run gets the same password line, though only the unprotect row asks for it with
    // --password-stdin.
    auto r = RunProtect(row.args, "password\n");
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
  }
}

}  // namespace
