// POU source extraction: which lines of a source file make the printed body.
#include "source/pou_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/cstring.h"
#include "source/crypt_file.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::TempDir;

// Feeds small source files through ExtractPouSource and compares the extracted body byte for byte
// with the expected text. The plain cases sit in one table; the protected ones first write a file
// through MX_CCryptFile or read an example from the source tree, then open it with a password. All
// go through Extract, which hands back the text and the result together, because a refused file
// still yields one CR LF.
struct ExtractCase {
  const char* what;
  std::string file;      // bytes of the source file
  std::string expected;  // the extracted text
  int result;
};

// Builds the string from pointer and length, so a NUL inside the extracted text would reach the
// comparison instead of cutting it short.
std::string Extract(const std::string& path, const char* password, int* result) {
  CString out;
  *result = ExtractPouSource(path.c_str(), password, &out);
  return std::string(out.GetString(), out.GetLength());
}

// The text alone cannot tell an empty body from a refused file: a header followed at once by
// END_PROGRAM and a file of no bytes both give CR LF, with results 1 and 0, so each row checks
// both values.
TEST(SourceExtract, KeepsTheBodyOfTheFirstPou) {
  const ExtractCase cases[] = {
      {"header and closing keyword at position 0", "PROGRAM P\nA\nB\nEND_PROGRAM\n",
       "A\r\nB\r\n", 1},
      {"lines before and after the POU are left out",
       "(* before *)\n\nPROGRAM Main\nA\nEND_PROGRAM\n(* after *)\n", "A\r\n", 1},
      {"a header keyword after blanks starts no body", "  PROGRAM P\nA\nEND_PROGRAM\n", "\r\n",
       1},
      {"PROGRAM followed by a tab is no header", "PROGRAM\tP\nA\nEND_PROGRAM\n", "\r\n", 1},
      {"FUNCTION_BLOCK with a name", "FUNCTION_BLOCK Fb\nx := 1;\nEND_FUNCTION_BLOCK\n",
       "x := 1;\r\n", 1},
      {"FUNCTION with a name, a colon and a type", "FUNCTION F : INT\nF := 2;\nEND_FUNCTION\n",
       "F := 2;\r\n", 1},
      {"an indented closing keyword is body text",
       "PROGRAM P\n  END_PROGRAM\nA\nEND_PROGRAM\n", "  END_PROGRAM\r\nA\r\n", 1},
      {"END_FUNCTION followed by letters ends the body",
       "FUNCTION_BLOCK B\nA\nEND_FUNCTIONX\nB\n", "A\r\n", 1},
      {"#info inside a comment after code drops the line; lines between markers stay",
       "PROGRAM P\nA := 1; (* #info x *)\n#info\nB\n#end_info\nC\nEND_PROGRAM\n", "B\r\nC\r\n",
       1},
      {"the closing keyword is tested before the markers",
       "PROGRAM P\nA\nEND_PROGRAM #info\nB\nEND_PROGRAM\n", "A\r\n", 1},
      {"an empty body line gives CR LF", "PROGRAM P\n\nA\nEND_PROGRAM\n", "\r\nA\r\n", 1},
      {"CR LF line ends", "PROGRAM P\r\nA\r\n\r\nB\r\nEND_PROGRAM\r\n", "A\r\n\r\nB\r\n", 1},
      {"LF line ends: the same text", "PROGRAM P\nA\n\nB\nEND_PROGRAM\n", "A\r\n\r\nB\r\n", 1},
      {"a CR inside a line is removed", "PROGRAM P\nA\rB\nEND_PROGRAM\n", "AB\r\n", 1},
      {"a last line without LF is collected", "PROGRAM P\nA\nB", "A\r\nB\r\n", 1},
      {"a file ending before the closing keyword", "PROGRAM P\nA\nB\n", "A\r\nB\r\n", 1},
      {"two POUs: the first only",
       "PROGRAM P\nA\nEND_PROGRAM\nPROGRAM Q\nB\nEND_PROGRAM\n", "A\r\n", 1},
      {"no header: one empty line", "A\nB\n", "\r\n", 1},
      {"the header is the last line", "x\nPROGRAM P", "\r\n", 1},
      {"an empty body", "PROGRAM P\nEND_PROGRAM\n", "\r\n", 1},
      {"an empty file is refused", "", "\r\n", 0},
  };
  TempDir dir;
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no row expects, so a call that never sets the result fails the row.
    int result = -1;
    EXPECT_EQ(Extract(dir.Write("pou.st", c.file), nullptr, &result), c.expected);
    EXPECT_EQ(result, c.result);
  }
}

TEST(SourceExtract, MissingFileGivesOneEmptyLineAndFailure) {
  TempDir dir;
  int result = -1;
  EXPECT_EQ(Extract(dir.File("absent.st"), nullptr, &result), "\r\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Extract(dir.path(), nullptr, &result), "\r\n") << "a directory";
  EXPECT_EQ(result, 0);
}

TEST(SourceExtract, ProtectedFileNeedsItsPassword) {
  TempDir dir;
  const std::string path = dir.File("secret.st");
  {
    MX_CCryptFile file;
    ASSERT_TRUE(file.CreateProtected(nullptr, path.c_str(), nullptr, "demo-password"));
    file.WriteString("(* protected *)\nFUNCTION_BLOCK Fb\nA\r\n\tB\nEND_FUNCTION_BLOCK\n");
    // Closed before the reads below, which open the same file again by its path.
    file.Close();
  }
  ASSERT_NE(tarvel::testing::ReadFileBytes(path).find("FUNCTION_BLOCK"), 0u);
  struct Row {
    const char* what;
    const char* password;
    std::string expected;
    int result;
  } rows[] = {
      {"right password", "demo-password", "A\r\n\tB\r\n", 1},
      {"wrong password", "demo-passwort", "\r\n", 0},
      {"empty password", "", "\r\n", 0},
  };
  // The wrong password differs in its last letter only. By the rule in ReferenceProtected, bytes
  // 2, 5 and 7 choose the keystream, and those are the same here, so the refusal has to come from
  // comparing the password and not from garbled text.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int result = -1;
    EXPECT_EQ(Extract(path, row.password, &result), row.expected);
    EXPECT_EQ(result, row.result);
  }
}

// A password demands a protected file: this text would give its line A with a null password, but
// with "pw" it is refused and not read as plain.
TEST(SourceExtract, PlainFileWithAPasswordIsRefused) {
  TempDir dir;
  int result = -1;
  EXPECT_EQ(Extract(dir.Write("plain.st", "PROGRAM P\nA\nEND_PROGRAM\n"), "pw", &result),
            "\r\n");
  EXPECT_EQ(result, 0);
}

TEST(SourceExtract, ProtectedExampleOpensWithItsDemoPassword) {
  const std::string dir = std::string(TARVEL_TEST_SOURCE_DIR) + "/examples/";
  std::string password = tarvel::testing::ReadFileBytes(dir + "mixing_recipe.password");
  // ReadFileBytes answers with this marker for an absent file, which would otherwise be used as
  // the password.
  ASSERT_NE(password, "<missing>");
  // Keeps the first line; without a newline, find gives npos and substr keeps the whole text.
  password = password.substr(0, password.find('\n'));
  int result = -1;
  const std::string text = Extract(dir + "mixing_recipe.st", password.c_str(), &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(text.find("mixerSpeed"), std::string::npos) << text;
  EXPECT_EQ(text.find("PROGRAM"), std::string::npos) << "body only";
}

}  // namespace
