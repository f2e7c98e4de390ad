// tarvel-print into real PDFs, read back with pdftotext -layout: every block of a source an
// element of its own, named with its file and lines, every source line of it numbered once
// beside its first piece, continuation pieces unnumbered; a protected source as its plain
// text with its password.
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

#include "apps/protect_text.h"
#include "apps/run_print.h"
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

std::vector<std::string> SourceLines(const std::string& text) {
  std::vector<std::string> lines;
  // Lines end at LF, CR LF or a CR alone.
  std::string l;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(l);
      l.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      l += text[i];
    }
  }
  if (!l.empty()) lines.push_back(l);
  return lines;
}

// One element as a source's table row expects it.
struct Expected {
  std::string caption;
  int first = 0, last = 0;  // source lines, from 1
  bool pou = false;         // its first line is the header, its last (when closed) the END
  bool closed = true;
};

// A printed element read back: for each number, the text of its pieces joined.
struct Printed {
  std::string file;  // the file's name
  int first = 0, last = 0;
  std::string named;  // the line that named it (caption or page header), first time
  std::vector<int> numbers;
  std::vector<std::string> text;  // one entry per number, whitespace removed
  int continuations = 0;          // pieces after the first of a line
};

// Splits pdftotext's output into elements, in order. Page headers and captions name the
// element that follows with "FILE, lines A-B" (FILE may be shortened in the middle, its name
// stays whole); a header on a later page of the same element goes on with it. Other lines
// are numbered pieces, the number right-aligned in the gutter ("  7  TEXT", the number alone
// for an empty line), or continuation pieces, which begin right of the gutter.
std::vector<Printed> ReadBack(const std::string& layout) {
  std::vector<Printed> out;
  std::istringstream in(layout);
  static const std::regex naming(R"(([^\s/]+), lines? (\d+)(-(\d+))?)");
  static const std::regex numbered(R"(^(\s*)(\d+)(\s+(.*))?$)");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    if (NoSpace(line).empty()) continue;
    if (NoSpace(line) == "Endoflisting") break;  // the block after the last element
    std::smatch m;
    if (std::regex_search(line, m, naming)) {
      const int first = std::stoi(m[2]);
      const int last = m[4].matched ? std::stoi(m[4]) : first;
      if (out.empty() || out.back().file != m[1] || out.back().first != first) {
        out.push_back({m[1], first, last, line, {}, {}, 0});
      }
      continue;
    }
    EXPECT_FALSE(out.empty()) << "a line before any element: " << line;
    if (out.empty()) continue;
    Printed& p = out.back();
    // The gutter is sized for the element's line count plus one; one column of slack.
    const size_t gutter = std::to_string(p.last - p.first + 2).size() + 1;
    if (std::regex_match(line, m, numbered) &&
        static_cast<size_t>(m[1].length() + m[2].length()) <= gutter) {
      p.numbers.push_back(std::stoi(m[2]));
      p.text.push_back(NoSpace(m[4]));
    } else {
      EXPECT_FALSE(p.text.empty()) << "a continuation before any numbered line: " << line;
      if (!p.text.empty()) p.text.back() += NoSpace(line);
      ++p.continuations;
    }
  }
  return out;
}

bool IsMarkerLine(const std::string& line) {
  return line.find("#info") != std::string::npos || line.find("#end_info") != std::string::npos;
}

// Every line of a source prints once, in order, in the element the table gives it: all of a
// declaration block or a stretch of text, a POU's lines without its header and END lines;
// never the lines holding #info or #end_info; and no line is left out but blank ones.
TEST(AppsPrintPdf, EveryLineOfEverySourcePrintsOnceInItsElement) {
  TempDir dir;
  struct Source {
    std::string name;  // a file written in `dir`, or an example when `text` is empty
    std::string text;
    std::vector<Expected> elements;
  } sources[] = {
      {"several.st",
       "(* Revision history:\n"
       "     1.0  first release *)\n"
       "\n"
       "TYPE\n"
       "    E_State : (Idle, Run);\n"
       "END_TYPE\n"
       "\n"
       "VAR_GLOBAL\n"
       "    gCount : INT;\n"
       "END_VAR\n"
       "\n"
       "FUNCTION_BLOCK FB_Doser\n"
       "VAR_INPUT\n"
       "    dose : REAL;\n"
       "END_VAR\n"
       "dose := dose * 2.0;\n"
       "END_FUNCTION_BLOCK\n"
       "(* between the blocks *)\n"
       "FUNCTION Scale : REAL\n"
       "Scale := 1.0;\n"
       "END_FUNCTION\n"
       "\n"
       "PROGRAM Main\n"
       "Scale();\n"
       "END_PROGRAM\n"
       "\n"
       "CONFIGURATION Cfg\n"
       "    RESOURCE Res ON PLC\n"
       "        TASK Fast(INTERVAL := T#10ms);\n"
       "        PROGRAM Inst WITH Fast : Main;\n"
       "    END_RESOURCE\n"
       "END_CONFIGURATION\n"
       "(* after everything *)\n",
       {{"text before TYPE", 1, 3},
        {"TYPE", 4, 6},
        {"VAR_GLOBAL", 8, 10},
        {"FUNCTION_BLOCK FB_Doser", 12, 17, true},
        {"text before Scale", 18, 18},
        {"FUNCTION Scale : REAL", 19, 21, true},
        {"PROGRAM Main", 23, 25, true},
        {"CONFIGURATION Cfg", 27, 32},
        {"text after CONFIGURATION Cfg", 33, 33}}},
      {"headers.st",
       "  PROGRAM Indented\n"
       "x := 1;\n"
       "  END_PROGRAM\n"
       "function_block lower\n"
       "y := 2;\n"
       "end_function_block\n"
       "FUNCTION\tTabbed : INT\n"
       "Tabbed := 3;\n"
       "END_FUNCTION\n",
       {{"PROGRAM Indented", 1, 3, true},
        {"FUNCTION_BLOCK lower", 4, 6, true},
        {"FUNCTION Tabbed : INT", 7, 9, true}}},
      {"hidden.st",
       "PROGRAM Hidden\n"
       "(* END_PROGRAM in a comment\n"
       "   (* nested: END_PROGRAM *)\n"
       "   END_PROGRAM still in the outer one *)\n"
       "s := 'END_PROGRAM $' quoted';\n"
       "/* END_PROGRAM */ x := 1;\n"
       "// END_PROGRAM\n"
       "w := \"END_PROGRAM\";\n"
       "END_PROGRAM\n"
       "(* FUNCTION_BLOCK NotABlock\n"
       "FUNCTION_BLOCK StillNot\n"
       "*)\n",
       {{"PROGRAM Hidden", 1, 9, true}, {"text after Hidden", 10, 12}}},
      // A name of letters beyond ASCII is whole in the caption of the text before it.
      {"letters.st",
       "(* the pump *)\n"
       "FUNCTION_BLOCK FB_Pump\xC3\xA9\n"
       "x := 1;\n"
       "END_FUNCTION_BLOCK\n",
       {{"text before FB_Pump\xC3\xA9", 1, 1}, {"FUNCTION_BLOCK FB_Pump\xC3\xA9", 2, 4, true}}},
      {"mac.st",
       "(* lines that end in a CR alone *)\r"
       "PROGRAM Mac\r"
       "x := 1;\r"
       "END_PROGRAM\r",
       {{"text before Mac", 1, 1}, {"PROGRAM Mac", 2, 4, true}}},
      {"open.st",
       "(* no END line below *)\n"
       "FUNCTION_BLOCK Open\n"
       "x := 1;\n"
       "y := 2;\n",
       {{"text before Open", 1, 1}, {"FUNCTION_BLOCK Open", 2, 4, true, false}}},
      // A declaration block ends at its END keyword wherever it stands in code on a line,
      // its own header line included; a STRUCT, a RESOURCE or a VAR_GLOBAL inside ends nothing.
      {"oneline.st",
       "TYPE\n"
       "  A : INT;\n"
       "END_TYPE\n"
       "TYPE B : INT; END_TYPE\n"
       "VAR_GLOBAL x : INT; END_VAR\n"
       "TYPE\n"
       "  S : STRUCT\n"
       "    a : INT;\n"
       "  END_STRUCT;\n"
       "  y : INT; END_TYPE\n"
       "FUNCTION F : INT\n"
       "F := 1;\n"
       "END_FUNCTION\n"
       "TYPE C : INT; (* END_TYPE *) // END_TYPE\n"
       "  D : STRING := 'END_TYPE'; xEND_TYPE : INT;\n"
       "END_TYPE(* closed *)\n"
       "CONFIGURATION Cfg\n"
       "  VAR_GLOBAL g : INT; END_VAR\n"
       "  RESOURCE Res ON PLC\n"
       "    VAR_GLOBAL h : INT; END_VAR\n"
       "  END_RESOURCE\n"
       "END_CONFIGURATION\n"
       "TYPE E : (Idle, Run); END_TYPE\n"
       "VAR_GLOBAL END_VAR\n",
       {{"TYPE", 1, 3},
        {"TYPE B", 4, 4},
        {"VAR_GLOBAL", 5, 5},
        {"TYPE", 6, 10},
        {"FUNCTION F : INT", 11, 13, true},
        {"TYPE C", 14, 16},
        {"CONFIGURATION Cfg", 17, 22},
        {"TYPE E", 23, 23},
        {"VAR_GLOBAL", 24, 24}}},
      // The header line is not printed: the caption holds all of it.
      {"inherits.st",
       "FUNCTION_BLOCK FINAL Axis EXTENDS Base IMPLEMENTS I_Move\n"
       "x := 1;\n"
       "END_FUNCTION_BLOCK\n"
       "program  Cell\t// the filling cell\n"
       "y := 2;\n"
       "END_PROGRAM\n",
       {{"FUNCTION_BLOCK FINAL Axis EXTENDS Base IMPLEMENTS I_Move", 1, 3, true},
        {"PROGRAM Cell // the filling cell", 4, 6, true}}},
      {"markers.st",
       "PROGRAM Marked\n"
       "#info x\n"
       "a := 1; (* #end_info *)\n"
       "b := 2;\n"
       "END_PROGRAM\n",
       {{"PROGRAM Marked", 1, 5, true}}},
      {"tank_control.st", "", {{"PROGRAM TankControl", 1, 23, true}}},
      {"conveyor_fb.st", "", {{"FUNCTION_BLOCK ConveyorSection", 1, 45, true}}},
      {"scale.st", "", {{"FUNCTION ScaleAnalog : REAL", 1, 15, true}}},
      {"bottle_counter.st",
       "",
       {{"text before BottleCounter", 1, 3},
        {"PROGRAM BottleCounter", 4, 18, true},
        {"text before BottleReport", 19, 20},
        {"PROGRAM BottleReport", 21, 26, true}}},
  };
  std::vector<std::string> args = {"-o", dir.File("blocks.pdf")};
  std::map<std::string, std::vector<std::string>> lines;
  for (Source& source : sources) {
    const std::string path = source.text.empty() ? SourcePath("examples/" + source.name)
                                                 : dir.Write(source.name, source.text);
    lines[source.name] = SourceLines(tarvel::testing::ReadFileBytes(path));
    args.push_back(path);
  }
  auto r = RunPrint(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string layout = PdfText(dir.File("blocks.pdf"));
  const std::vector<Printed> printed = ReadBack(layout);
  size_t next = 0;
  int continuations = 0;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    const std::vector<std::string>& text = lines[source.name];
    std::vector<bool> covered(text.size() + 1, false);
    for (const Expected& e : source.elements) {
      SCOPED_TRACE(e.caption);
      ASSERT_LT(next, printed.size()) << layout;
      const Printed& p = printed[next++];
      EXPECT_EQ(p.file, source.name);
      EXPECT_EQ(p.first, e.first);
      EXPECT_EQ(p.last, e.last);
      EXPECT_NE(p.named.find(e.caption), std::string::npos) << p.named;
      EXPECT_EQ(p.named.find(" END_"), std::string::npos) << "an END keyword as a name";
      continuations += p.continuations;
      std::vector<std::string> wanted;
      for (int n = e.first; n <= e.last; ++n) {
        covered[n] = true;
        const bool header = e.pou && n == e.first;
        const bool end = e.pou && e.closed && n == e.last;
        if (!header && !end && !IsMarkerLine(text[n - 1])) wanted.push_back(text[n - 1]);
      }
      ASSERT_EQ(p.numbers.size(), wanted.size()) << layout;
      for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE("printed line " + std::to_string(i + 1) + ": " + wanted[i]);
        EXPECT_EQ(p.numbers[i], static_cast<int>(i + 1));
        EXPECT_EQ(p.text[i], NoSpace(wanted[i]));
      }
    }
    for (size_t n = 1; n < covered.size(); ++n) {
      EXPECT_TRUE(covered[n] || NoSpace(text[n - 1]).empty())
          << "line " << n << " is in no element: " << text[n - 1];
    }
  }
  EXPECT_EQ(next, printed.size()) << layout;
  // The end of the listing counts the lines as the table reads them.
  size_t sourceLines = 0;
  for (const auto& [name, text] : lines) sourceLines += text.size();
  EXPECT_NE(layout.find("Source lines: " + std::to_string(sourceLines) + "\n"), std::string::npos)
      << layout;
  EXPECT_GT(continuations, 0) << "the conveyor's long lines wrap";
  EXPECT_EQ(layout.find("#info"), std::string::npos);
  EXPECT_EQ(layout.find("#end_info"), std::string::npos);
  // What is not printed is said: the marker lines of two files, the missing END line.
  EXPECT_NE(r.err.find("markers.st: warning: 2 lines hold #info or #end_info"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("bottle_counter.st: warning: 3 lines hold #info or #end_info and are not "
                       "printed (the first: line 5)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("open.st: warning: FUNCTION_BLOCK Open (line 2) has no END line"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("oneline.st"), std::string::npos) << r.err;
}

// A protected source of several POUs, printed with its password, reads as its plain text.
TEST(AppsPrintPdf, AProtectedSourceOfSeveralPousPrintsAsItsPlainText) {
  TempDir dir;
  const char* password = "several-pous";
  const std::string plain =
      "(* two function blocks and a type *)\n"
      "TYPE\n    E_Mode : (Auto, Manual);\nEND_TYPE\n"
      "FUNCTION_BLOCK FB_One\nVAR\n\tmode : E_Mode;\nEND_VAR\nmode := Auto;\n"
      "END_FUNCTION_BLOCK\n"
      "FUNCTION_BLOCK FB_Two\none();   \nEND_FUNCTION_BLOCK\n";
  std::filesystem::create_directories(dir.File("plain"));
  std::filesystem::create_directories(dir.File("keyed"));
  const std::string passwordFile = dir.Write("pw", std::string(password) + "\n");
  dir.Write("plain/recipe.st", plain);
  dir.Write("keyed/recipe.st", tarvel::testing::ProtectedText(plain, password));
  std::string pages[2];
  const char* kinds[] = {"plain", "keyed"};  // names of one length: shortened alike
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kinds[i]);
    auto r = RunPrint({"--password-file", passwordFile, "--title", "recipe", "-o",
                       dir.File(std::string(kinds[i]) + ".pdf"),
                       dir.File(std::string(kinds[i]) + "/recipe.st")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    pages[i] = PdfText(dir.File(std::string(kinds[i]) + ".pdf"));
    // The folder is the one difference (shortened in the page header): it goes.
    const std::string folder = std::string(kinds[i]) + "/recipe.st";
    for (size_t at; (at = pages[i].find(folder)) != std::string::npos;)
      pages[i].replace(at, folder.size(), "DIR/recipe.st");
    // So are the files' hashes, as their bytes differ.
    pages[i] = std::regex_replace(pages[i], std::regex("[0-9a-f]{64}|SHA-256 [0-9a-f]{12}"), "#");
  }
  EXPECT_EQ(pages[1], pages[0]);
  for (const char* shown :
       {"FUNCTION_BLOCK FB_One", "recipe.st, lines 11-13", "mode:=Auto;", "text before TYPE"}) {
    EXPECT_NE(NoSpace(pages[1]).find(NoSpace(shown)), std::string::npos) << shown << pages[1];
  }
  EXPECT_EQ(pages[1].find(password), std::string::npos);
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
    // One title: by default it is the output's name, which differs by run.
    for (const char* a : {"--title", "Conveyor", "--paper", "a6", "-o"}) args.push_back(a);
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
