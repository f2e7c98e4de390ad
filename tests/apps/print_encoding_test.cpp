// tarvel-print's encodings: chosen per file (said by --count), the byte-order mark never
// handed over, UTF-8 sources plain and protected read back from the PDF with pdftotext,
// and file names shown as they read in the header.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/protect_text.h"
#include "apps/run_print.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PdfText;
using tarvel::testing::RunPrint;
using tarvel::testing::TempDir;

constexpr const char* kPassword = "geheim-\xC3\xA4-1";
const std::string kMark = "\xEF\xBB\xBF";

// The protected form of `text` under kPassword.
std::string Protected(const std::string& text) {
  return tarvel::testing::ProtectedText(text, kPassword);
}

std::string Pou(const std::string& name, const std::string& body) {
  return "PROGRAM " + name + "\n" + body + "END_PROGRAM\n";
}

std::string NoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

TEST(AppsPrintEncoding, EachFileIsReadInItsOwnEncoding) {
  TempDir dir;
  const std::string pw = dir.Write("pw", std::string(kPassword) + "\n");
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    const char* expected;  // the encoding --count names
  } rows[] = {
      {"ASCII only: the configured code page", Pou("A", "x := 1;\n"), {}, "1252"},
      {"valid UTF-8 beyond ASCII",
       Pou("U",
           "t := 25; (* \xC2\xB0"
           "C *)\n"),
       {},
       "utf-8"},
      {"a byte-order mark, ASCII after it", kMark + Pou("B", "x := 1;\n"), {}, "utf-8"},
      {"two marks, as two tools wrote them", kMark + kMark + Pou("B", "x;\n"), {}, "utf-8"},
      {"1252 text is no valid UTF-8", Pou("L", "(* \xE9t\xE9 *)\n"), {}, "1252"},
      {"a bad UTF-8 byte: the configured code page", Pou("X", "\xC3\xA9\x80\n"), {}, "1252"},
      {"--codepage names the configured one", Pou("A", "x := 1;\n"), {"--codepage", "932"}, "932"},
      {"and UTF-8 stays UTF-8", Pou("U", "\xE6\xBC\xA2\n"), {"--codepage", "932"}, "utf-8"},
      {"--encoding 1252 for every file", Pou("U", "\xC3\xA9\n"), {"--encoding", "1252"}, "1252"},
      {"--encoding utf-8 for every file", Pou("L", "\xE9\n"), {"--encoding", "utf-8"}, "utf-8"},
      {"--encoding 950", kMark + Pou("B", "x\n"), {"--encoding", "950"}, "950"},
      {"a protected UTF-8 source with its mark",
       Protected(kMark + Pou("P", "\xC3\xA9\n")),
       {},
       "utf-8"},
      {"a protected 1252 source", Protected(Pou("P", "\xE9\n")), {}, "1252"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string file = dir.Write("src.st", row.bytes);
    std::vector<std::string> args = {"--device", "test", "--count", "--password-file", pw};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(file);
    auto r = RunPrint(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE((r.out.find(std::string(" encoding=") + row.expected + " ") != std::string::npos))
        << r.out;
  }
  auto onlyMark = RunPrint({"--device", "test", "--count", dir.Write("mark.st", kMark)});
  EXPECT_EQ(onlyMark.status, 1);
  EXPECT_NE(onlyMark.err.find("mark.st: the file holds only a byte-order mark"), std::string::npos)
      << onlyMark.err;
  auto bad = RunPrint({"--encoding", "latin-1", "--count", dir.Write("x.st", "")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("invalid encoding 'latin-1'"), std::string::npos) << bad.err;
}

// UTF-8 sources, plain with a byte-order mark and protected with one inside, under names with
// characters beyond ASCII, beside a 1252 source: every character as it reads, no mark, the
// names in the headers and captions.
TEST(AppsPrintEncoding, Utf8SourcesPrintAsTheyRead) {
  TempDir dir;
  const std::vector<std::string> lines = {
      "Gr\xC3\xB6\xC3\x9F"
      "e := 25; (* \xC2\xB0"
      "C, Ma\xC3\x9F *)",
      "\xC3\x89l\xC3\xA8ve := \xC3\xA0 + c\xC3\xB4t\xC3\xA9;",
      "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 := \xCE\xB1 + \xCE\xB2;",
      "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 := 1;",
      "\xE6\xB8\xA9\xE5\xBA\xA6 := \xE8\xA8\xAD\xE5\xAE\x9A;",
      "ok := '\xF0\x9F\x98\x80';",
      "Cafe\xCC\x81 := 1;",
  };
  std::string body;
  for (const std::string& l : lines) body += l + "\n";
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\xB8\xA9.st";
  const std::string plain = dir.Write(name, kMark + Pou("Anzeige", body));
  const std::string prot = dir.Write("gesch\xC3\xBCtzt.st", Protected(kMark + Pou("Geheim", body)));
  // A 1252 source under a name that is no UTF-8 (a Latin-1 e acute): shown read in 1252.
  const std::string latin = dir.Write("caf\xE9.st", Pou("Latin", "(* caf\xE9 *)\n"));
  const std::string pw = dir.Write("pw", std::string(kPassword) + "\n");
  const std::string pdf = dir.File("out.pdf");
  auto r = RunPrint({"--password-file", pw, "-o", pdf, plain, prot, latin});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = PdfText(pdf);
  EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark is drawn";
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character";
  EXPECT_NE(text.find(name), std::string::npos) << "the file name as it reads\n" << text;
  EXPECT_NE(text.find("gesch\xC3\xBCtzt.st"), std::string::npos) << text;
  EXPECT_NE(text.find("caf\xC3\xA9.st"), std::string::npos) << text;
  EXPECT_NE(text.find("PROGRAM Anzeige"), std::string::npos) << "the header line was read";
  EXPECT_NE(text.find("PROGRAM Geheim"), std::string::npos);
  EXPECT_NE(NoBlanks(text).find("(*caf\xC3\xA9*)"), std::string::npos) << "the 1252 source";
  // Each line of both UTF-8 sources, numbered 1 to 7, in order.
  const std::string joined = NoBlanks(text);
  size_t at = 0;
  for (int copy = 0; copy < 2; ++copy) {
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const std::string want = std::to_string(i + 1) + NoBlanks(lines[i]);
      const size_t found = joined.find(want, at);
      ASSERT_NE(found, std::string::npos) << text;
      at = found + want.size();
    }
  }
}

// Forced to UTF-8, each bad byte shows as U+FFFD, and nothing else does.
TEST(AppsPrintEncoding, BadUtf8BytesPrintAsReplacementCharacters) {
  TempDir dir;
  const std::string file = dir.Write(
      "bad.st", Pou("Bad",
                    "a := '\x80';\nb := '\xE6\xBC';\nc := '\xC0\xAF';\nd := '\xED\xA0\x80';\n"
                    "e := '\xC3\xA9';\n"));
  const std::string pdf = dir.File("bad.pdf");
  auto r = RunPrint({"--encoding", "utf-8", "-o", pdf, file});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = NoBlanks(PdfText(pdf));
  const std::string fffd = "\xEF\xBF\xBD";
  for (const std::string& want :
       {"1a:='" + fffd + "';", "2b:='" + fffd + fffd + "';", "3c:='" + fffd + fffd + "';",
        "4d:='" + fffd + fffd + fffd + "';", std::string("5e:='\xC3\xA9';")}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

// The module measures in the alternate font and draws in the text font, so the text font
// must be no wider on any character the UTF-8 sources hold, not only on the single bytes.
// DejaVu Sans 4 pt is no wider than DejaVu Sans Mono 10 pt on any byte of 1252, but its
// per ten thousand sign U+2031 is; its Cyrillic, Greek and accented letters are not.
TEST(AppsPrintEncoding, TheFontsAreComparedOnTheUtf8CharactersOfTheSources) {
  TempDir dir;
  const std::string pw = dir.Write("pw", std::string(kPassword) + "\n");
  const std::string wide = "\xE2\x80\xB1";  // U+2031
  const std::string narrow =
      "\xD0\x96 \xCE\xA9 \xC3\xA9 \xE2\x82\xAC";  // Zhe, Omega, e acute, euro
  const std::vector<std::string> pair = {"--font", "DejaVu Sans:4", "--alt-font",
                                         "DejaVu Sans Mono:10"};
  struct Row {
    const char* what;
    std::vector<std::string> files;  // their bytes
    std::vector<std::string> options;
    int status;
  } rows[] = {
      {"ASCII only", {Pou("A", "x := 1;\n")}, pair, 0},
      {"UTF-8 characters that fit", {Pou("U", "(* " + narrow + " *)\n")}, pair, 0},
      {"one that does not, among them",
       {Pou("U", "(* " + narrow + " *)\n(* " + wide + " *)\n")},
       pair,
       2},
      {"in the second source", {Pou("A", "x;\n"), kMark + Pou("B", wide + "\n")}, pair, 2},
      {"in a protected source", {Protected(kMark + Pou("P", wide + "\n"))}, pair, 2},
      {"the same bytes read as 1252", {Pou("U", wide + "\n")}, {"--encoding", "1252"}, 0},
      {"the default fonts", {Pou("U", wide + " " + narrow + "\n")}, {}, 0},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = dir.File("wide.pdf");
    std::remove(out.c_str());
    std::vector<std::string> args = {"--password-file", pw, "-o", out};
    if (!row.options.empty() && row.options[0] == "--encoding")
      args.insert(args.end(), pair.begin(), pair.end());
    args.insert(args.end(), row.options.begin(), row.options.end());
    for (size_t i = 0; i < row.files.size(); ++i)
      args.push_back(dir.Write("src" + std::to_string(i) + ".st", row.files[i]));
    auto r = RunPrint(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(std::filesystem::exists(out));
    } else {
      EXPECT_NE(r.err.find("the text font \"DejaVu Sans\" 4 pt is wider than the alternate font "
                           "\"DejaVu Sans Mono\" 10 pt (U+2031 " +
                           wide + ": "),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("Choose a narrower --font or a wider --alt-font"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written";
    }
  }
}

}  // namespace
