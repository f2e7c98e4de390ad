// Borrowed and missing glyphs in the cells of a monospaced face: each drawn within the room
// its character measures (nothing overlaps), scaled horizontally to fill it, in UTF-8 and
// in the double-byte code pages; and read back from the PDF as their characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontSpec;
using tarvel::testing::Image;
using tarvel::testing::MeasuredRun;

constexpr int kPpem = 60;
constexpr int kX = 100;  // where each character is drawn

FontSpec Em(const char* family) {
  FontSpec spec;
  snprintf(spec.face, sizeof spec.face, "%s", family);
  spec.height = -kPpem;
  return spec;
}

// The first and last column with ink, or -1, -1.
std::pair<int, int> InkColumns(const Image& image) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width; ++x) {
    for (int y = 0; y < image.height; ++y) {
      if (image.IsInk(x, y)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

class CairoCells : public ::testing::Test {
 protected:
  void TearDown() override { _setmbcp(1252); }

  // Draws `text` alone at kX in `family` on a page of its own; gives its measured run and
  // its ink columns.
  std::pair<int, int> Draw(const char* family, const std::string& text, MeasuredRun* run) {
    CairoDevice device(tarvel::testing::SmallPage(CairoSink::kPng, m_dir.File("c.png")));
    const FontId font = device.RealizeFont(Em(family));
    *run = tarvel::testing::Measure(device, font, text);
    device.StartPage();
    tarvel::testing::DrawMeasured(device, font, *run, kX, 20, {0, 0, 590, 350});
    device.EndPage();
    Image image;
    EXPECT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
    return InkColumns(image);
  }

  tarvel::testing::TempDir m_dir;
};

TEST_F(CairoCells, BorrowedGlyphsFillTheirCellsAndStayInThem) {
  struct Row {
    const char* what;
    int codePage;
    std::string bytes;
    const char* from;  // the face it is borrowed from; null: no face has it
    int cells;
  } rows[] = {
      {"Han in UTF-8", 65001, "\xE4\xB8\xAD", "IPAexGothic", 2},
      {"Han in 932", 932, "\x92\x86", "IPAexGothic", 2},
      {"Han in 936", 936, "\xD6\xD0", "WenQuanYi Micro Hei", 2},
      {"Han in 950", 950, "\xA4\xA4", "WenQuanYi Micro Hei", 2},
      {"Hangul in UTF-8", 65001, "\xED\x95\x9C", "IPAexGothic", 2},
      {"Hangul in 949", 949, "\xC7\xD1", "WenQuanYi Micro Hei", 2},
      {"half-width katakana", 65001, "\xEF\xBD\xB6", "IPAexGothic", 1},
      {"a circled digit, wider than its cell", 65001, "\xE2\x91\xA0", "IPAexGothic", 1},
      {"an emoji of DejaVu Sans", 65001, "\xF0\x9F\x98\x80", "DejaVu Sans", 2},
      {"an emoji of Symbola only", 65001, "\xF0\x9F\x9A\x80", "Symbola", 2},
      {"no face has it", 65001, "\xF0\x96\xA9\x80", nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    _setmbcp(row.codePage);
    MeasuredRun x, mono;
    const auto [first, last] = Draw("DejaVu Sans Mono", row.bytes, &mono);
    Draw("DejaVu Sans Mono", "x", &x);
    EXPECT_EQ(mono.width, row.cells * x.width) << "its cells, as the layout measures them";
    ASSERT_GE(first, 0) << "drawn";
    // Nothing beyond its room: a pixel of antialiasing at most.
    EXPECT_GE(first, kX - 1);
    EXPECT_LE(last, kX + mono.width);
    if (row.from == nullptr) continue;
    // Scaled to the room: its ink as wide as in its own face, times room over own advance.
    // (A rounding of a pixel or so each side.)
    MeasuredRun own;
    const auto [ownFirst, ownLast] = Draw(row.from, row.bytes, &own);
    ASSERT_GT(own.width, 0);
    const double expected = (ownLast - ownFirst + 1) * static_cast<double>(mono.width) / own.width;
    EXPECT_NEAR(last - first + 1, expected, 2.5) << "own advance " << own.width;
  }
}

// The text of a PDF maps each borrowed or missing glyph to its character, in every code
// page: words read whole, and a character no face has reads as itself.
TEST_F(CairoCells, PdfTextGivesTheCharactersOfBorrowedAndMissingGlyphs) {
  struct Row {
    int codePage;
    std::string bytes;
    std::string utf8;  // what pdftotext gives
  } rows[] = {
      {65001, "a\xE4\xB8\xAD\xE6\x96\x87\xF0\x96\xA9\x80z",
       "a\xE4\xB8\xAD\xE6\x96\x87\xF0\x96\xA9\x80z"},
      {932, "a\x92\x86\x95\xB6\xF0\x40z", "a\xE4\xB8\xAD\xE6\x96\x87\xEE\x80\x80z"},
      {936, "a\xD6\xD0\xCE\xC4z", "a\xE4\xB8\xAD\xE6\x96\x87z"},
      {949, "a\xC7\xD1\xB1\xB9z", "a\xED\x95\x9C\xEA\xB5\xADz"},
      {950, "a\xA4\xA4\xA4\xE5z", "a\xE4\xB8\xAD\xE6\x96\x87z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePage);
    _setmbcp(row.codePage);
    const std::string pdf = m_dir.File("t.pdf");
    {
      CairoDevice device(tarvel::testing::SmallPage(CairoSink::kPdf, pdf));
      const FontId font = device.RealizeFont(Em("DejaVu Sans Mono"));
      const MeasuredRun run = tarvel::testing::Measure(device, font, row.bytes);
      device.StartPage();
      tarvel::testing::DrawMeasured(device, font, run, 20, 20, {0, 0, 590, 350});
      device.EndPage();
      ASSERT_TRUE(device.Close());
    }
    int status = 0;
    const std::string text = tarvel::testing::RunCommand("pdftotext '" + pdf + "' -", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(text.find(row.utf8), std::string::npos) << text;
  }
}

}  // namespace
