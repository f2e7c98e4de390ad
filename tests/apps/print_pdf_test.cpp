// tarvel-print on the examples into real PDFs, read back with pdftotext -layout: every
// source line of every body numbered once beside its first piece, continuation pieces
// unnumbered, nothing but the bodies, the protected example readable with its password.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "platform/cstring.h"
#include "source/pou_source.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PdfText;
using tarvel::testing::RunPrint;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

std::string NoSpace(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (!isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string FirstLine(const std::string& path) {
  std::string s = tarvel::testing::ReadFileBytes(path);
  return s.substr(0, s.find_first_of("\r\n"));
}

// The body lines of a source as the module extracts them.
std::vector<std::string> BodyLines(const std::string& path, const char* password) {
  CString text;
  EXPECT_EQ(ExtractPouSource(path.c_str(), password, &text), 1) << path;
  std::vector<std::string> lines;
  std::string s(text.GetString(), text.GetLength());
  for (size_t start = 0; start < s.size();) {
    size_t end = s.find("\r\n", start);
    lines.push_back(s.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A printed element read back: for each number, the text of its pieces joined.
struct Printed {
  std::vector<int> numbers;
  std::vector<std::string> text;  // one entry per number, whitespace removed
};

// Splits pdftotext's output by element. Headers ("TITLE POU FILE DATE Page n of m") and
// captions ("POU FILE") name the element that follows; FILE may be shortened in the middle,
// its name stays whole. Other lines are numbered pieces, the number
// right-aligned in the gutter ("  7  TEXT", the number alone for an empty line), or
// continuation pieces, which begin at the text's left edge, right of the gutter.
std::map<std::string, Printed> ReadBack(const std::string& layout,
                                        const std::map<std::string, size_t>& bodySizes) {
  std::map<std::string, Printed> out;
  std::string current;
  size_t gutterColumns = 0;  // columns up to the end of the widest number
  std::istringstream in(layout);
  std::string line;
  static const std::regex numbered(R"(^(\s*)(\d+)(\s+(.*))?$)");
  static const std::regex header(R"(^\s*(.*\S)\s+\d{4}-\d\d-\d\d\s+Page \d+ of \d+\s*$)");
  // The file whose name ends `text` (after a '/' or a blank), or "".
  auto named = [&](std::string text) -> std::string {
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    for (const auto& [file, size] : bodySizes) {
      const std::string name = file.substr(file.find_last_of('/') + 1);
      if (text.size() > name.size() && text.ends_with(name) &&
          (text[text.size() - name.size() - 1] == '/' || text[text.size() - name.size() - 1] == ' '))
        return file;
    }
    return "";
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    std::smatch m;
    std::string name;
    if (std::regex_match(line, m, header)) {
      name = named(m[1]);
    } else if (!std::regex_match(line, m, numbered)) {
      name = named(line);
    }
    if (auto it = bodySizes.find(name); it != bodySizes.end()) {
      current = name;
      // The gutter is sized for the body's line count plus one; allow one column of slack.
      gutterColumns = std::to_string(it->second + 1).size() + 1;
      continue;
    }
    if (NoSpace(line).empty()) continue;
    Printed& p = out[current];
    if (std::regex_match(line, m, numbered) && static_cast<size_t>(m[1].length() + m[2].length()) <= gutterColumns) {
      p.numbers.push_back(std::stoi(m[2]));
      p.text.push_back(NoSpace(m[4]));
    } else {
      EXPECT_FALSE(p.text.empty()) << "a continuation before any numbered line: " << line;
      if (!p.text.empty()) p.text.back() += NoSpace(line);
    }
  }
  return out;
}

TEST(AppsPrintPdf, ExamplesAreNumberedBodiesOnly) {
  const std::vector<std::string> examples = {
      SourcePath("examples/tank_control.st"), SourcePath("examples/conveyor_fb.st"),
      SourcePath("examples/scale.st"), SourcePath("examples/bottle_counter.st"),
      SourcePath("examples/mixing_recipe.st")};
  const std::string passwordFile = SourcePath("examples/mixing_recipe.password");
  TempDir dir;
  std::vector<std::string> args = {"--password-file", passwordFile, "-o", dir.File("ex.pdf")};
  args.insert(args.end(), examples.begin(), examples.end());
  auto r = RunPrint(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string layout = PdfText(dir.File("ex.pdf"));
  const std::string password = FirstLine(passwordFile);
  std::map<std::string, std::vector<std::string>> bodies;
  std::map<std::string, size_t> sizes;
  for (const std::string& file : examples) {
    const bool isProtected = file.ends_with("mixing_recipe.st");
    bodies[file] = BodyLines(file, isProtected ? password.c_str() : "");
    sizes[file] = bodies[file].size();
  }
  const auto printed = ReadBack(layout, sizes);
  EXPECT_EQ(printed.count(""), 0u) << "text before the first header:\n" << layout;
  for (const std::string& file : examples) {
    SCOPED_TRACE(file);
    const auto& body = bodies[file];
    auto it = printed.find(file);
    ASSERT_NE(it, printed.end()) << layout;
    const Printed& p = it->second;
    ASSERT_EQ(p.numbers.size(), body.size()) << layout;
    for (size_t i = 0; i < body.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + body[i]);
      EXPECT_EQ(p.numbers[i], static_cast<int>(i + 1));
      EXPECT_EQ(p.text[i], NoSpace(body[i]));
    }
  }
  // The conveyor's long lines were wrapped: some pieces are continuation lines.
  size_t printedLines = 0;
  for (const std::string& l : [&] {
         std::vector<std::string> v;
         std::istringstream s(layout);
         for (std::string x; std::getline(s, x);) v.push_back(x);
         return v;
       }()) {
    printedLines += NoSpace(l).empty() ? 0 : 1;
  }
  size_t sourceLines = 0;
  for (const auto& [f, p] : printed) sourceLines += p.numbers.size();
  EXPECT_GT(printedLines, sourceLines + examples.size()) << "no wrapped line at all";
  for (const char* keyword : {"END_FUNCTION_BLOCK", "#info", "#end_info", "NotPrinted"}) {
    EXPECT_EQ(layout.find(keyword), std::string::npos) << keyword;
  }
}

TEST(AppsPrintPdf, WrongPasswordIsReportedAndTheOthersPrint) {
  TempDir dir;
  const std::string wrong = dir.Write("wrong.password", "not-the-demo-password\n");
  const std::string recipe = SourcePath("examples/mixing_recipe.st");
  auto r = RunPrint({"--password-file", wrong, "-o", dir.File("out.pdf"),
                     SourcePath("examples/tank_control.st"), recipe,
                     SourcePath("examples/scale.st")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(recipe + ": wrong password"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not-the-demo-password"), std::string::npos) << "password shown";
  const std::string layout = PdfText(dir.File("out.pdf"));
  EXPECT_NE(layout.find("pumpOn"), std::string::npos) << layout;
  EXPECT_NE(layout.find("ScaleAnalog"), std::string::npos) << layout;
  EXPECT_EQ(layout.find("mixerSpeed"), std::string::npos) << layout;
}

TEST(AppsPrintPdf, NothingPrintedLeavesAnExistingFileAlone) {
  TempDir dir;
  const std::string out = dir.Write("keep.pdf", "an older document");
  auto r = RunPrint({"-o", out, dir.File("missing.st")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;
  EXPECT_EQ(tarvel::testing::ReadFileBytes(out), "an older document");
}

TEST(AppsPrintPdf, PngAndSvgWriteOneNumberedFilePerPage) {
  TempDir dir;
  for (const char* ext : {"png", "svg"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir.File(std::string("page.") + ext);
    auto r = RunPrint({"--paper", "a6", "-o", out, SourcePath("examples/conveyor_fb.st")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = tarvel::testing::ReadFileBytes(dir.File(std::string("page-0001.") + ext));
    const std::string second = tarvel::testing::ReadFileBytes(dir.File(std::string("page-0002.") + ext));
    EXPECT_NE(first, "<missing>");
    EXPECT_NE(second, "<missing>") << "the conveyor takes more than one A6 page";
    EXPECT_EQ(tarvel::testing::ReadFileBytes(out), "<missing>");
  }
}

TEST(AppsPrintPdf, PngFilesAreTheSameWhateverTheNumberOfThreads) {
  // Pages encoded in the drawing's own order or by four threads at once give the same
  // files, page for page; the small compression gives files no larger.
  TempDir dir;
  struct Run {
    const char* name;
    std::vector<std::string> options;
  } runs[] = {{"one", {"--jobs", "1"}},
              {"four", {"-j", "4"}},
              {"small", {"--png-compression", "small", "--jobs=2"}}};
  for (const Run& run : runs) {
    std::vector<std::string> args = run.options;
    for (const char* a : {"--paper", "a6", "-o"}) args.push_back(a);
    args.push_back(dir.File(std::string(run.name) + ".png"));
    args.push_back(SourcePath("examples/conveyor_fb.st"));
    auto r = RunPrint(args);
    ASSERT_EQ(r.status, 0) << run.name << ": " << r.err;
  }
  int pages = 0;
  for (int page = 1;; ++page) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "-%04d.png", page);
    const std::string one = tarvel::testing::ReadFileBytes(dir.File(std::string("one") + suffix));
    const std::string four = tarvel::testing::ReadFileBytes(dir.File(std::string("four") + suffix));
    const std::string small =
        tarvel::testing::ReadFileBytes(dir.File(std::string("small") + suffix));
    if (one == "<missing>") {
      EXPECT_EQ(four, "<missing>");
      EXPECT_EQ(small, "<missing>");
      break;
    }
    ++pages;
    EXPECT_EQ(one.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "page " << page;
    EXPECT_TRUE(one == four) << "page " << page;
    EXPECT_LE(small.size(), one.size()) << "page " << page;
  }
  EXPECT_GE(pages, 2);
}

TEST(AppsPrintPdf, PngEncoderFailingOnOnePageFailsTheRunAndKeepsTheOldPages) {
  // A source whose first two pages hold line numbers only (small files) and whose third is
  // dense text (a large file); every file is limited to 48 KB, so the encoder's writes fail
  // on page 3 alone, while pages 1, 2 and 4 may already be encoded by other threads. The
  // old set of two pages stays as it was, nothing else appears; without the dense page the
  // same limit lets the run replace the set.
  TempDir dir;
  std::string light = "PROGRAM Fault\n", dense;
  for (int i = 0; i < 150; ++i) light += "\n";
  for (int i = 0; i < 70; ++i) {
    for (int w = 0; w < 12; ++w) dense += w % 3 == 0 ? "WWMM@@## " : "nCount:=1; ";
    dense += "\n";
  }
  const std::string failing = dir.Write("failing.st", light + dense + "END_PROGRAM\n");
  const std::string passing = dir.Write("passing.st", light + "END_PROGRAM\n");
  const std::string out = dir.File("set/page.png");
  std::filesystem::create_directory(dir.File("set"));
  auto first = RunPrint({"-o", out, SourcePath("examples/conveyor_fb.st"), passing});
  ASSERT_EQ(first.status, 0) << first.err;
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("set")))
      names.push_back(e.path().filename().string() + " " +
                      std::to_string(tarvel::testing::ReadFileBytes(e.path().string()).size()));
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> old = listing();
  ASSERT_GE(old.size(), 2u);
  const std::string oldFirst = tarvel::testing::ReadFileBytes(dir.File("set/page-0001.png"));

  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    auto r = RunPrint({"--jobs", jobs, "-o", out, failing}, "", {}, "", 0, 48 * 1024);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("page.png: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), old) << "the old pages, and nothing else";
    EXPECT_EQ(tarvel::testing::ReadFileBytes(dir.File("set/page-0001.png")), oldFirst);
  }
  auto r = RunPrint({"--jobs", "3", "-o", out, passing}, "", {}, "", 0, 48 * 1024);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(listing(), old) << "replaced under the same limit";
}

// The module measures in the alternate font and draws in the text font: a wider text font
// would lose lines, and is refused, whether asked for or substituted, on a single byte or on
// a double-byte character.
TEST(AppsPrintFonts, ATextFontWiderThanTheAlternateIsRefused) {
  TempDir dir;
  const std::string source = SourcePath("examples/scale.st");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string said;  // in the message; "" for none
  } rows[] = {
      {"the default pair", {}, 0, ""},
      {"a larger text size", {"--font", "DejaVu Sans Mono:12", "--alt-font", "DejaVu Sans Mono:9"},
       2, "is wider than the alternate font"},
      {"a proportional text font", {"--font", "DejaVu Sans:9", "--alt-font", "DejaVu Sans Mono:9"},
       2, "Choose a narrower --font or a wider --alt-font"},
      {"a substitute that is wider",
       {"--font-substitute", "--font", "No Such Family:9", "--alt-font", "DejaVu Sans Mono:9"}, 2,
       "is wider than the alternate font"},
      {"the test device", {"--device", "test:W=12,AW=10"}, 2, "(' ': 12 units against 10)"},
      // DejaVu Sans 6 pt is no wider than DejaVu Sans Mono 10 pt on the single bytes of the
      // double-byte code pages, but its own per mille sign is.
      {"wider on a double-byte character alone",
       {"--codepage", "932", "--font", "DejaVu Sans:6", "--alt-font", "DejaVu Sans Mono:10"}, 2,
       "(double-byte character 0x81F1: "},
      {"the default pair under a double-byte code page", {"--codepage", "936"}, 0, ""},
      {"the test device under a double-byte code page",
       {"--device", "test:W=10,AW=10", "--codepage", "949"}, 0, ""},
      {"a misspelled family", {"--font", "DejaVu Sans Mnoo"}, 2,
       "font family \"DejaVu Sans Mnoo\" (--font) not found; fontconfig would print with"},
      {"a misspelled family, substitute allowed", {"--font-substitute", "--font", "DejaVu Sans Mnoo"},
       0, "font family \"DejaVu Sans Mnoo\" (--font) not found: printing with"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string out = dir.File("fonts.pdf");
    std::remove(out.c_str());
    std::vector<std::string> args = row.args;
    if (args.empty() || args[0] != "--device") args.insert(args.end(), {"-o", out});
    args.push_back(source);
    auto r = RunPrint(args);
    EXPECT_EQ(r.status, row.status) << r.err;
    if (row.said.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(tarvel::testing::ReadFileBytes(out) != "<missing>", row.status == 0 &&
                                                                      args[0] != "--device");
  }
}

}  // namespace
