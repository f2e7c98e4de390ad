// tarvel-print on the test device: the JSON Lines record of a small run against its golden
// file, --count, password sources, file errors and usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "source/crypt_test_support.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PausedPrint;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

// The seam that puts the snapshots in a folder, where a test can reach them at a pause.
constexpr const char* kSnapshotFolder = "TARVEL_PRINT_TEST_SNAPSHOT_FOLDER=1";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The small run of the golden case: its first line holds the arguments; the files it
// names lie beside it.
TEST(AppsPrintRecord, SmallRunMatchesTheGoldenRecord) {
  const std::string base = SourcePath("tests/golden/print/two_elements");
  std::string params = ReadFileBytes(base + ".in");
  ASSERT_NE(params, "<missing>");
  params = params.substr(0, params.find('\n'));
  TempDir dir;
  // Run in the source tree with relative names, so the record holds no machine's paths.
  std::vector<std::string> args = {"--record", dir.File("record.jsonl")};
  for (const std::string& a : Split(params)) {
    args.push_back(a.ends_with(".st") ? "tests/golden/print/" + a : a);
  }
  // The page headers show the print date: a fixed one (2025-12-23).
  auto r = RunPrint(args, "", {"SOURCE_DATE_EPOCH=1766448000"}, SourcePath(""));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string record = ReadFileBytes(dir.File("record.jsonl"));
  const char* regen = getenv("TARVEL_REGEN_GOLDEN");
  if (regen != nullptr && std::string(regen) == "1") {
    std::ofstream(base + ".expected", std::ios::binary) << record;
    GTEST_SKIP() << "rewrote " << base << ".expected";
  }
  const auto expected = Lines(ReadFileBytes(base + ".expected"));
  const auto actual = Lines(record);
  for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

struct Returned {
  int result = 0;
  std::string rcUsed;
};

// The KWPrnGetNbFolio return lines of a record, in order, for one nFolio kind.
std::vector<Returned> GetNbFolioReturns(const std::string& record) {
  std::vector<Returned> out;
  static const std::regex re(
      R"(\{"op":"return","fn":"KWPrnGetNbFolio","result":(\d+),"rcUsed":\[([-0-9,]+)\]\})");
  for (const std::string& line : Lines(record)) {
    std::smatch m;
    if (std::regex_match(line, m, re)) out.push_back({std::stoi(m[1]), m[2]});
  }
  return out;
}

TEST(AppsPrintRecord, CountGivesTheDrawingRunsFoliosAndRcUsedAndDrawsNothing) {
  TempDir dir;
  const std::string oneLine = dir.Write("one.st", "PROGRAM One\nx := 1;\nEND_PROGRAM\n");
  const std::vector<std::string> files = {SourcePath("examples/conveyor_fb.st"), oneLine,
                                          SourcePath("examples/scale.st")};
  std::vector<std::string> common = {"--device", "test:W=10,H=20,E=2", "--dpi", "72",
                                     "--paper", "a6"};
  std::vector<std::string> countArgs = common;
  countArgs.insert(countArgs.end(), {"--count", "--record", dir.File("count.jsonl")});
  countArgs.insert(countArgs.end(), files.begin(), files.end());
  auto counted = RunPrint(countArgs);
  ASSERT_EQ(counted.status, 0) << counted.err;
  const auto lines = Lines(counted.out);
  // A line per file, then the totals of the end of the listing.
  ASSERT_EQ(lines.size(), files.size() + 1) << counted.out;
  EXPECT_TRUE(lines.back().starts_with("total: files=3 ")) << lines.back();

  std::vector<std::string> drawArgs = common;
  drawArgs.insert(drawArgs.end(), {"--record", dir.File("draw.jsonl")});
  drawArgs.insert(drawArgs.end(), files.begin(), files.end());
  auto drawn = RunPrint(drawArgs);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The drawing run counts every element first, then lays each out again for drawing.
  const auto returns = GetNbFolioReturns(ReadFileBytes(dir.File("draw.jsonl")));
  ASSERT_EQ(returns.size(), 2 * files.size());
  static const std::regex countLine(
      R"(^(.*): folios=(\d+) page=(\d+) rcUsed=([-0-9,]+) encoding=1252 sha256=[0-9a-f]{64} lines=\d+-\d+ element=".*"$)");
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, countLine)) << lines[i];
    EXPECT_EQ(m[1], files[i]);
    EXPECT_EQ(std::stoi(m[2]), returns[files.size() + i].result);
    EXPECT_EQ(m[4], returns[files.size() + i].rcUsed);
  }
  EXPECT_GT(returns[files.size()].result, 1) << "the conveyor takes several A6 folios";
  // The one-line body: one line height (H + E = 22) tall.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, countLine));
  int l, t, r, b;
  ASSERT_EQ(sscanf(std::string(m[4]).c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4);
  EXPECT_EQ(b - t, 22);
  auto withMissing = RunPrint({"--count", oneLine, dir.File("missing.st")});
  EXPECT_EQ(withMissing.status, 1);
  EXPECT_NE(withMissing.out.find("\n" + dir.File("missing.st") + ": failed\n"), std::string::npos)
      << withMissing.out;
  EXPECT_NE(withMissing.err.find("missing.st: No such file"), std::string::npos);
  const std::string countRecord = ReadFileBytes(dir.File("count.jsonl"));
  EXPECT_EQ(countRecord.find("KWPrnDrawFolio"), std::string::npos);
  EXPECT_EQ(countRecord.find("KWPrnLoad"), std::string::npos);
  EXPECT_EQ(countRecord.find("\"op\":\"DrawText\""), std::string::npos);
}

TEST(AppsPrintRecord, UnreadableFilesAreNamedAndTheOthersPrint) {
  TempDir dir;
  const std::string good = dir.Write("good.st", "PROGRAM Good\nx := 1;\nEND_PROGRAM\n");
  const std::string empty = dir.Write("empty.st", "");
  const std::string missing = dir.File("missing.st");
  const std::string recipe = SourcePath("examples/mixing_recipe.st");
  const std::string password = SourcePath("examples/mixing_recipe.password");
  const std::string wrong = dir.Write("wrong.txt", "wrong-one\n");
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
  dir.Write("sub/empty.st", "");
  // Protected twice: the deciphered text is another protected image.
  const std::string twicePassword = dir.Write("twice.txt", "twice-pw\n");
  const std::string twice =
      dir.Write("twice.st", tarvel::testing::ReferenceProtected(
                                "twice-pw", tarvel::testing::ReferenceProtected(
                                                "twice-pw", "PROGRAM Twice\nEND_PROGRAM\n")));
  // A protected image whose marker is 0xFE and whose password starts with 't' begins FE FF,
  // the bytes of a UTF-16 byte-order mark.
  const std::string markPassword = dir.Write("mark.txt", "tank-pw\n");
  std::string markImage = tarvel::testing::ReferenceProtected(
      "tank-pw", "(* like a mark *)\nPROGRAM Mark\nx := 1;\nEND_PROGRAM\n");
  markImage[0] = '\xFE';
  ASSERT_EQ(markImage[1], '\xFF');
  const std::string mark = dir.Write("mark.st", markImage);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string stdinText;
    std::string reported;  // expected in the message after "FILE: "; "" when all print
    std::string file;
  } cases[] = {
      {"missing file", {missing}, {}, "", "No such file or directory", missing},
      {"a folder: its sources print, an empty one is named", {dir.File("sub")}, {}, "",
       "the file is empty", dir.File("sub") + "/empty.st"},
      {"a read error (EIO from the start of /proc/self/mem)", {"/proc/self/mem"}, {}, "",
       "Input/output error", "/proc/self/mem"},
      {"empty file", {empty}, {}, "", "the file is empty", empty},
      {"wrong password from a file", {"--password-file", wrong, recipe}, {}, "",
       "wrong password", recipe},
      {"wrong password from the environment", {recipe}, {"TARVEL_PASSWORD=wrong-one"}, "",
       "wrong password", recipe},
      {"no password and no terminal", {recipe}, {}, "", "the file is protected and no password was given", recipe},
      {"right password from a file", {"--password-file", password, recipe}, {}, "", "", ""},
      {"a protected image that starts like a UTF-16 mark", {"--password-file", markPassword, mark},
       {}, "", "", ""},
      {"protected twice", {"--password-file", twicePassword, twice}, {}, "",
       "protected twice: unprotect it once with tarvel-protect", twice},
      {"right password on standard input", {"--password-stdin", recipe}, {}, 
       ReadFileBytes(password), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--device", "test", "--record", dir.File("r.jsonl"), good};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(good);
    auto r = RunPrint(args, c.stdinText, c.env);
    const std::string record = ReadFileBytes(dir.File("r.jsonl"));
    size_t draws = 0;
    for (const std::string& l : Lines(record)) {
      draws += l.starts_with("{\"op\":\"call\",\"fn\":\"KWPrnDrawFolio\"") ? 1 : 0;
    }
    if (c.reported.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(draws, 4u) << "the recipe prints its comment and its POU";
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.file + ": " + c.reported), std::string::npos) << r.err;
      EXPECT_EQ(draws, 2u) << "both good elements print";
    }
    EXPECT_EQ(r.err.find("wrong-one"), std::string::npos) << "a password was shown";
    EXPECT_EQ(record.find("wrong-one"), std::string::npos) << "a password was recorded";
    EXPECT_EQ(record.find("demo-recipe"), std::string::npos) << "a password was recorded";
  }
}

// A source the module cannot read although tarvel-print could: between the passes the
// snapshot of the middle file (in the snapshot folder, which the seam asks for) becomes a
// link to /proc/self/mem, which fails with EIO when
// read from its start. The file error that the module lets pass reaches tarvel-print, which
// reports it under the source's own name and prints the other elements.
// The texts drawn in the text font, in order, as the record gives them (JSON-escaped).
std::vector<std::string> DrawnTexts(const std::string& record) {
  static const std::regex drawText(
      R"re(^\{"op":"DrawText","text":"((?:[^"\\]|\\.)*)",.*"font":"text")re");
  std::vector<std::string> out;
  for (const std::string& l : Lines(record)) {
    std::smatch m;
    if (std::regex_search(l, m, drawText)) out.push_back(m[1]);
  }
  return out;
}

// Blanks and tabs at the ends of lines make no row and no page of their own: the listing is
// that of the same source without them, and no piece drawn is whitespace alone.
TEST(AppsPrintRecord, TrailingBlanksMakeNoRowsOfNothing) {
  TempDir dir;
  std::string padded = "PROGRAM Padded\n", trimmed = "PROGRAM Padded\n";
  for (int i = 0; i < 40; ++i) {
    const std::string line = "x := " + std::to_string(i) + ";";
    padded += line + std::string(300, ' ') + "\t\t \n";
    trimmed += line + "\n";
  }
  padded += "END_PROGRAM   \n";
  trimmed += "END_PROGRAM\n";
  std::string rows[2];
  const std::string files[2] = {dir.Write("padded.st", padded), dir.Write("trimmed.st", trimmed)};
  for (int i = 0; i < 2; ++i) {
    auto r = RunPrint({"--device", "test", "--paper", "a6", "--count", files[i]});
    ASSERT_EQ(r.status, 0) << r.err;
    // The files' hashes differ, as their bytes do; the rest is the same.
    rows[i] = std::regex_replace(r.out.substr(r.out.find(": folios=")),
                                 std::regex(" sha256=[0-9a-f]{64}"), "");
  }
  EXPECT_EQ(rows[0], rows[1]);
  auto r =
      RunPrint({"--device", "test", "--paper", "a6", "--record", dir.File("r.jsonl"), files[0]});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> drawn = DrawnTexts(ReadFileBytes(dir.File("r.jsonl")));
  ASSERT_FALSE(drawn.empty());
  for (const std::string& text : drawn) {
    const bool numberAlone = std::regex_match(text, std::regex(R"(\d+ *)"));
    const bool blank = text.find_first_not_of(" \\t") == std::string::npos;
    EXPECT_TRUE(numberAlone || !blank) << "a row of whitespace: \"" << text << "\"";
  }
}

// --tab-size: tabs become blanks at stops every N columns before the module sees the text,
// so that a block written for stops of 4 lines up as its author saw it. At 8 the tabs stay:
// the module's own stops are 8 character widths apart.
TEST(AppsPrintRecord, TabSizeLinesUpTheColumnsAsWritten) {
  TempDir dir;
  const std::string file = dir.Write("types.st",
                                     "TYPE\n"
                                     "\tST_Motor : STRUCT\n"
                                     "\t\tspeed\t: REAL;\t// rpm\n"
                                     "\t\ton\t\t: BOOL;\t// running\n"
                                     "\t\tfault\t: WORD;\t// code\n"
                                     "\tEND_STRUCT;\n"
                                     "END_TYPE\n");
  struct Row {
    std::vector<std::string> options;
    std::vector<long> colons;  // the column of each member's ':', as drawn
    bool tabsStay;
  } rows[] = {
      {{"--tab-size", "4"}, {16, 16, 16}, false},
      {{"--tab-size=2"}, {10, 10, 10}, false},
      {{}, {24, 32, 24}, true},  // stops of 8, as the module draws a tab
  };
  // Text runs in the text font: their text and where they start (W = 10 units a byte).
  static const std::regex run(
      R"re(^\{"op":"TextRun","text":"((?:[^"\\]|\\.)*)","x":(\d+),.*"font":"text")re");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options.empty() ? "default" : row.options.back());
    std::vector<std::string> args = {"--device", "test", "--record", dir.File("r.jsonl")};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(file);
    auto r = RunPrint(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string record = ReadFileBytes(dir.File("r.jsonl"));
    bool tabs = false;
    for (const std::string& text : DrawnTexts(record)) {
      if (text.starts_with("Files: ")) break;  // the end of the listing: no members
      tabs = tabs || text.find("\\t") != text.npos;
    }
    EXPECT_EQ(tabs, row.tabsStay);
    long left = -1;  // where "TYPE", in the first column, starts
    std::vector<long> colons;
    for (const std::string& l : Lines(record)) {
      std::smatch m;
      if (!std::regex_search(l, m, run)) continue;
      const std::string text = m[1];
      if (text.starts_with("Files: ")) break;
      const long x = std::stol(m[2]);
      if (text == "TYPE") left = x;
      const size_t colon = text.find(": ");
      if (colon != std::string::npos && text.find("STRUCT") == std::string::npos && left >= 0)
        colons.push_back((x - left) / 10 + static_cast<long>(colon));
    }
    EXPECT_EQ(colons, row.colons);
  }
}

TEST(AppsPrintRecord, PlatformExceptionsAreReportedAndTheRunGoesOn) {
  TempDir dir;
  const std::string good = dir.Write("good.st", "PROGRAM Good\nx := 1;\nEND_PROGRAM\n");
  const std::string other = dir.Write("other.st", "PROGRAM Other\ny := 2;\nEND_PROGRAM\n");
  PausedPrint run({"--device", "test", "--record", dir.File("r.jsonl"), good, other, good}, "",
                  {kSnapshotFolder});
  const std::string pause = run.WaitForPause();
  ASSERT_TRUE(pause.starts_with("counted /")) << pause;
  const std::string snapshot = pause.substr(strlen("counted ")) + "/1";
  ASSERT_EQ(unlink(snapshot.c_str()), 0) << snapshot;
  ASSERT_EQ(symlink("/proc/self/mem", snapshot.c_str()), 0);
  run.Continue();
  auto r = run.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("tarvel-print: " + other + ": ")) << r.err;
  EXPECT_EQ(r.err.find(snapshot), std::string::npos) << "the snapshot is named: " << r.err;
  const std::string record = ReadFileBytes(dir.File("r.jsonl"));
  EXPECT_NE(record.find("{\"op\":\"throw\",\"fn\":\"KWPrnGetNbFolio\",\"error\":"),
            std::string::npos);
  size_t draws = 0;
  for (const std::string& l : Lines(record)) {
    draws += l.starts_with("{\"op\":\"call\",\"fn\":\"KWPrnDrawFolio\"") ? 1 : 0;
  }
  EXPECT_EQ(draws, 2u);
}

TEST(AppsPrintRecord, UsageErrorsExitTwoWithAShortMessage) {
  const std::string file = SourcePath("examples/scale.st");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no files", {}},
      {"unknown option", {"--frobnicate", file}},
      {"password on the command line", {"--password", "secret", file}},
      {"password on the command line with =", {"--password=secret", file}},
      {"missing option value", {file, "-o"}},
      {"unknown output kind", {"-o", "out.txt", file}},
      {"bad paper", {"--paper", "b17", file}},
      {"bad margins", {"--margins", "1,2,3", file}},
      {"margins with a fifth value", {"--margins", "1,2,3,4,abc", file}},
      {"bad font size", {"--font", "DejaVu Sans Mono:0", file}},
      {"record without the test device", {"--record", "r.jsonl", file}},
      {"bad test device metrics", {"--device", "test:W=x", file}},
      {"margins larger than the paper", {"--margins", "200", file}},
      {"unknown PNG compression", {"--png-compression", "best", file}},
      {"no encoding threads", {"--jobs", "0", file}},
      {"too many encoding threads", {"-j", "65", file}},
      {"no tab stops", {"--tab-size", "0", file}},
      {"tab stops too far apart", {"--tab-size", "17", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunPrint(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("tarvel-print: ")) << r.err;
    EXPECT_LE(Lines(r.err).size(), 2u) << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << "a password was echoed";
    EXPECT_EQ(r.out, "");
  }
}

TEST(AppsPrintRecord, ProgressOnStandardErrorWhenAsked) {
  const std::string file = SourcePath("examples/conveyor_fb.st");
  auto quiet = RunPrint({"--device", "test", "--paper", "a6", file});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "") << "no terminal, no progress";
  auto shown = RunPrint({"--device", "test", "--paper", "a6", "--progress", file});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("\rtarvel-print: page 1 of "), std::string::npos) << shown.err;
  EXPECT_TRUE(shown.err.ends_with("\r\033[K")) << "the line is cleared at the end";
}

// A file that fails while the pages are drawn: its message starts a line of its own, not
// the end of the progress line.
TEST(AppsPrintRecord, MessagesDuringTheDrawingClearTheProgressLine) {
  TempDir dir;
  const std::string good = dir.Write("good.st", "PROGRAM Good\nx := 1;\nEND_PROGRAM\n");
  const std::string bad = dir.Write("bad.st", "PROGRAM Bad\ny := 2;\nEND_PROGRAM\n");
  PausedPrint run({"--device", "test", "--progress", good, bad}, "", {kSnapshotFolder});
  const std::string pause = run.WaitForPause();
  ASSERT_TRUE(pause.starts_with("counted /")) << pause;
  const std::string snapshot = pause.substr(strlen("counted ")) + "/1";
  ASSERT_EQ(unlink(snapshot.c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/mem", snapshot.c_str()), 0);
  run.Continue();
  auto r = run.Wait();
  EXPECT_EQ(r.status, 1);
  const size_t message = r.err.find("tarvel-print: " + bad + ": ");
  ASSERT_NE(message, std::string::npos) << r.err;
  EXPECT_TRUE(message == 0 || r.err.compare(message - 4, 4, "\r\033[K") == 0 ||
              r.err[message - 1] == '\n')
      << r.err;
}

TEST(AppsPrintRecord, HelpAndVersion) {
  auto help = RunPrint({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: tarvel-print")) << help.out;
  EXPECT_NE(help.out.find("--password-file"), std::string::npos);
  auto version = RunPrint({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("tarvel-print \\d+\\.\\d+\\.\\d+\n")))
      << version.out;
}

}  // namespace
