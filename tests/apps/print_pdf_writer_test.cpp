// tarvel-print's own PDF writer against cairo's (--pdf-writer cairo), on the examples and on
// generated sources: the same text per page (pdftotext, in reading order), the same faces embedded
// as subsets with a map to their characters (pdffonts), the same look (pdftoppm at 150 dpi, pixels
// compared with a tolerance for glyph edges placed a fraction of a pixel apart), and a
// file that qpdf reads without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::ShellQuote;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

// A pixel counts as different when no pixel of the other page within one pixel of it is
// within this many grey levels: a glyph edge a quarter pixel away passes, a missing, extra
// or misplaced glyph does not.
constexpr int kGreyTolerance = 64;
// At most this many such pixels a page (the examples give 0 to 7).
constexpr int kMaxPixelsPerPage = 40;

// Standard output of a shell command, and its exit status.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  int s = -1;
  std::string out = tarvel::testing::RunCommand(cmd, &s);
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

// The text of each page.
std::vector<std::string> PageTexts(const std::string& pdf) {
  std::vector<std::string> pages = Split(Shell("pdftotext " + ShellQuote(pdf) + " -"), '\f');
  if (!pages.empty() && pages.back().find_first_not_of("\n ") == std::string::npos)
    pages.pop_back();
  return pages;
}

// Each embedded face as "NAME emb sub uni", the subset's tag taken off the name (cairo
// may split a face into several subsets).
std::set<std::string> Fonts(const std::string& pdf) {
  std::set<std::string> fonts;
  const std::vector<std::string> lines = Split(Shell("pdffonts " + ShellQuote(pdf)), '\n');
  for (size_t i = 2; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::stringstream in(lines[i]);
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() < 6) continue;
    std::string name = fields[0];
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    // The last five fields: emb sub uni, then the object number and generation.
    const size_t n = fields.size();
    fonts.insert(name + " " + fields[n - 5] + " " + fields[n - 4] + " " + fields[n - 3]);
  }
  return fonts;
}

struct Grey {
  int width = 0, height = 0;
  std::string pixels;
};

// A page rendered by pdftoppm as 8-bit grey.
Grey Render(const std::string& pdf, int page, const TempDir& dir, const std::string& stem) {
  const std::string out = dir.File(stem);
  const std::string p = std::to_string(page);
  Shell("pdftoppm -r 150 -gray -singlefile -f " + p + " -l " + p + " " + ShellQuote(pdf) + " " +
        ShellQuote(out));
  const std::string bytes = ReadFileBytes(out + ".pgm");
  Grey g;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255) return {};
  g.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
  return g;
}

// Pixels of `a` with nothing like them near the same place in `b`.
int Unmatched(const Grey& a, const Grey& b) {
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int v = static_cast<unsigned char>(a.pixels[static_cast<size_t>(y * a.width + x)]);
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int yy = y + dy, xx = x + dx;
          if (yy < 0 || xx < 0 || yy >= b.height || xx >= b.width) continue;
          const int w =
              static_cast<unsigned char>(b.pixels[static_cast<size_t>(yy * b.width + xx)]);
          near = std::abs(v - w) <= kGreyTolerance;
        }
      if (!near) ++count;
    }
  }
  return count;
}

// A generated listing: lines of every length up to three wrapped pieces, tabs, comments
// with 1252 accented letters and a few blank lines.
std::string GeneratedSource(int lines) {
  std::string body = "PROGRAM Generated\nVAR\n";
  unsigned seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < lines; ++i) {
    const unsigned kind = next() % 6;
    if (kind == 0) {
      body += "\n";
      continue;
    }
    std::string line = kind == 1 ? "\t" : "    ";
    line += "value_" + std::to_string(i) + " : INT := " + std::to_string(next()) + ";";
    if (kind >= 3) {
      line +=
          " (* r\xE9glage \xFC"
          "ber ";
      for (unsigned w = next() % 40; w > 0; --w) line += "wort" + std::to_string(w) + " ";
      line += "*)";
    }
    body += line + "\n";
  }
  return body + "END_VAR\nEND_PROGRAM\n";
}

struct Case {
  const char* name;
  std::vector<std::string> (*args)(const TempDir& dir);
};

std::vector<std::string> Examples(const TempDir&) {
  std::vector<std::string> args = {"--contents", "--password-file",
                                   SourcePath("examples/mixing_recipe.password")};
  for (const auto& e : std::filesystem::directory_iterator(SourcePath("examples")))
    if (e.path().extension() == ".st") args.push_back(e.path().string());
  std::sort(args.begin() + 3, args.end());
  return args;
}

std::vector<std::string> Utf8(const TempDir& dir) {
  const std::string body =
      "\xEF\xBB\xBFPROGRAM Anzeige\n"
      "Gr\xC3\xB6\xC3\x9F"
      "e := 25; (* \xC2\xB0"
      "C *)\n"
      "\xE6\xB8\xA9\xE5\xBA\xA6 := \xE8\xA8\xAD\xE5\xAE\x9A; (* \xE3\x81\x8B\xE3\x81\xAA *)\n"
      "Cafe\xCC\x81 := n\xCC\x83; ok := '\xF0\x9F\x98\x80';\n"
      "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 := \xD0\xA1\xD1\x87\xD1\x91\xD1\x82;\n"
      "END_PROGRAM\n";
  return {dir.Write("utf8.st", body)};
}

// Characters that no installed face draws (a Mro letter, plane 3) and bytes that are no
// character of 1252: each is drawn as the missing-glyph box of the text font.
std::vector<std::string> MissingGlyphs(const TempDir& dir) {
  std::string mro;
  for (int i = 0; i < 8; ++i) mro += "\xF0\x96\xA9\x80 \xF0\xB0\x80\x80 ";
  return {dir.Write("missing.st", "PROGRAM Boxes\nm := 1; (* " + mro + "*)\nEND_PROGRAM\n"),
          dir.Write("undefined.st",
                    "PROGRAM Undefined\nu := 2; (* \x81\x8D\x8F\x90\x9D *)\n"
                    "END_PROGRAM\n")};
}

std::vector<std::string> Generated(const TempDir& dir) {
  return {dir.Write("generated.st", GeneratedSource(700))};
}

class AppsPdfWriter : public ::testing::TestWithParam<Case> {};

TEST_P(AppsPdfWriter, SameDocumentAsCairos) {
  TempDir dir;
  const std::vector<std::string> args = GetParam().args(dir);
  const std::string own = dir.File("own.pdf"), cairo = dir.File("cairo.pdf");
  const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=86400"};
  // The title is the output's name unless given.
  std::vector<std::string> ownArgs = {"--title", "Listing", "-o", own},
                           cairoArgs = {"--title", "Listing", "--pdf-writer", "cairo", "-o", cairo};
  ownArgs.insert(ownArgs.end(), args.begin(), args.end());
  cairoArgs.insert(cairoArgs.end(), args.begin(), args.end());
  auto r = RunPrint(ownArgs, "", env);
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunPrint(cairoArgs, "", env);
  ASSERT_EQ(r.status, 0) << r.err;

  // Our writer's file, cairo's by its producer.
  EXPECT_EQ(Shell("pdfinfo " + ShellQuote(own)).find("cairo"), std::string::npos);
  EXPECT_NE(Shell("pdfinfo " + ShellQuote(cairo)).find("cairo"), std::string::npos);

  int status = -1;
  const std::string check = Shell("qpdf --check " + ShellQuote(own) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

  const std::vector<std::string> ownText = PageTexts(own), cairoText = PageTexts(cairo);
  ASSERT_EQ(ownText.size(), cairoText.size());
  ASSERT_FALSE(ownText.empty());
  for (size_t p = 0; p < ownText.size(); ++p)
    EXPECT_EQ(ownText[p], cairoText[p]) << "page " << p + 1;

  const std::set<std::string> fonts = Fonts(own);
  EXPECT_EQ(fonts, Fonts(cairo));
  for (const std::string& f : fonts) EXPECT_NE(f.find(" yes yes yes"), std::string::npos) << f;

  // Every page of a short document; the first, a middle and the last of a long one.
  std::set<int> pages = {1, static_cast<int>(ownText.size() + 1) / 2,
                         static_cast<int>(ownText.size())};
  for (int page : pages) {
    const Grey a = Render(own, page, dir, "own"), b = Render(cairo, page, dir, "cairo");
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    const int differing = std::max(Unmatched(a, b), Unmatched(b, a));
    EXPECT_LE(differing, kMaxPixelsPerPage) << "page " << page;
    std::printf("%s page %d: %d pixels differ\n", GetParam().name, page, differing);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, AppsPdfWriter,
                         ::testing::Values(Case{"Examples", Examples}, Case{"Utf8", Utf8},
                                           Case{"MissingGlyphs", MissingGlyphs},
                                           Case{"Generated", Generated}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each embedded TrueType program's stream gives its decoded length (Length1), and the program
// holds the tables a viewer draws from; the character map is left out, since the PDF picks
// glyphs by id.
TEST(AppsPdfWriterFonts, EachProgramGivesItsLengthAndHoldsTheTablesThatDraw) {
  TempDir dir;
  const std::vector<std::string> args = Utf8(dir);
  const std::string pdf = dir.File("fonts.pdf");
  const auto r = RunPrint({"--title", "t", "-o", pdf, args[0]});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = Shell("qpdf --json --json-stream-data=none " + ShellQuote(pdf));
  const std::regex fontFile(R"re("/FontFile2": "(\d+) 0 R")re");
  std::set<std::string> programs;
  for (auto m = std::sregex_iterator(json.begin(), json.end(), fontFile);
       m != std::sregex_iterator(); ++m)
    programs.insert((*m)[1]);
  ASSERT_GE(programs.size(), 3u) << json;  // the text font's faces and the East Asian ones
  for (const std::string& n : programs) {
    const std::string dict = Shell("qpdf --show-object=" + n + " " + ShellQuote(pdf));
    std::smatch length1;
    ASSERT_TRUE(std::regex_search(dict, length1, std::regex(R"(/Length1 (\d+))"))) << dict;
    const std::string data =
        Shell("qpdf --show-object=" + n + " --filtered-stream-data " + ShellQuote(pdf));
    EXPECT_EQ(std::to_string(data.size()), length1[1].str()) << "object " << n;
    ASSERT_GE(data.size(), 12u);
    const size_t tables =
        (static_cast<unsigned char>(data[4]) << 8) | static_cast<unsigned char>(data[5]);
    ASSERT_GE(data.size(), 12 + 16 * tables);
    std::set<std::string> tags;
    for (size_t i = 0; i < tables; ++i) tags.insert(data.substr(12 + 16 * i, 4));
    for (const char* tag : {"glyf", "head", "hhea", "hmtx", "loca", "maxp"})
      EXPECT_EQ(tags.count(tag), 1u) << "object " << n << " lacks " << tag;
    EXPECT_EQ(tags.count("cmap"), 0u) << "object " << n;
  }
}

// The pixel comparison itself tells a page with a line missing from the same page.
TEST(AppsPdfWriterCompare, AMissingLineIsSeen) {
  TempDir dir, first, second;
  const std::string whole = first.Write("p.st", "PROGRAM P\na := 1;\nb := 2;\nEND_PROGRAM\n");
  const std::string less = second.Write("p.st", "PROGRAM P\na := 1;\n\nEND_PROGRAM\n");
  const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=86400"};
  ASSERT_EQ(RunPrint({"--title", "t", "-o", dir.File("a.pdf"), whole}, "", env).status, 0);
  ASSERT_EQ(RunPrint({"--title", "t", "-o", dir.File("b.pdf"), less}, "", env).status, 0);
  const Grey a = Render(dir.File("a.pdf"), 1, dir, "a"), b = Render(dir.File("b.pdf"), 1, dir, "b");
  ASSERT_GT(a.width, 0);
  EXPECT_GT(Unmatched(a, b), kMaxPixelsPerPage);
}

// With SOURCE_DATE_EPOCH a rebuilt document is the same, byte for byte: the pages' streams
// are compressed on threads, but what goes into the file, and in which order, does not hang
// on how many threads there are or which of them finishes first.
TEST(AppsPdfWriterBytes, TheSameSourcesGiveTheSameFileWhateverTheThreads) {
  TempDir dir;
  // Pages enough for the streams to queue; lines whose glyphs come from several faces
  // (Japanese, Korean, symbols, emoji) beside the text font's.
  const std::string source = dir.Write("generated.st", GeneratedSource(3000));
  std::string mixed = "PROGRAM Mixed\n";
  for (int i = 0; i < 40; ++i)
    mixed +=
        "x := 1; (* \xE2\x9C\x85 \xEC\x98\xA8\xEB\x8F\x84 \xE6\xB8\xA9\xE5\xBA\xA6 "
        "\xF0\x9F\x9A\xA8 \xE2\x84\x83 \xE2\x91\xA0 *)\n";
  const std::string faces = dir.Write("mixed.st", mixed + "END_PROGRAM\n");
  const std::vector<std::string> env = {"SOURCE_DATE_EPOCH=86400"};
  std::string first;
  for (const char* jobs : {"1", "8", "8", "3", "64"}) {
    const std::string out = dir.File(std::string("j") + jobs + ".pdf");
    const auto r =
        RunPrint({"--jobs", jobs, "--title", "t", "--contents", "-o", out, faces, source}, "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = ReadFileBytes(out);
    ASSERT_FALSE(bytes.empty());
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << "--jobs " << jobs << " gave other bytes";
    }
  }
}

}  // namespace
