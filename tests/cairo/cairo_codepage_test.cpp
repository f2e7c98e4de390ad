// Bytes to characters on the cairo device: code page 1252 by table, the double-byte code
// pages through iconv, and the missing glyph for what has no character or no glyph.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontMetrics;
using tarvel::dev::FontSpec;
using tarvel::testing::Image;
using tarvel::testing::MeasuredRun;

constexpr int kPpem = 40;

class CairoCodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file = tarvel::testing::FontFile("DejaVu Sans");
    m_device = std::make_unique<CairoDevice>(
        tarvel::testing::SmallPage(CairoSink::kPng, m_dir.File("cp.png")));
    FontSpec spec;
    snprintf(spec.face, sizeof spec.face, "DejaVu Sans");
    spec.height = -kPpem;
    m_font = m_device->RealizeFont(spec);
  }
  void TearDown() override { _setmbcp(1252); }

  // The advance that the font's tables give for `c` at kPpem, by hand.
  int Expected(char32_t c, bool* hasGlyph) {
    int units = tarvel::testing::HandAdvance(m_file, c, hasGlyph);
    return static_cast<int>(std::lround(static_cast<double>(units) * kPpem / 2048));
  }
  // The advance of a character that DejaVu Sans may lack: its own glyph, else the glyph
  // of the font it borrows from (the units are converted once: within one), else a
  // full-width missing glyph when `doubleByte`, else the missing glyph.
  void ExpectAdvance(int actual, char32_t c, bool doubleByte) {
    bool has = false;
    int own = Expected(c, &has);
    double borrowed = 0;
    if (has) {
      EXPECT_EQ(actual, own) << "own glyph";
    } else if (tarvel::testing::BorrowedAdvance("DejaVu Sans", c, kPpem, &borrowed)) {
      EXPECT_NEAR(actual, borrowed, 1.0) << "borrowed glyph";
    } else {
      EXPECT_EQ(actual, doubleByte ? 2 * Missing() : Missing()) << "missing glyph";
    }
  }
  int Missing() {
    bool has;
    return Expected(0xFFFF, &has);  // a non-character: never in a font
  }
  std::vector<int> Singles() {
    std::vector<int> advances(256);
    m_device->GetAdvances(m_font, std::span<int, 256>(advances.data(), 256));
    return advances;
  }
  // Draws `text` at 10,10 on one page and returns the pixels.
  Image DrawPage(const MeasuredRun& run) {
    m_device->StartPage();
    tarvel::testing::DrawMeasured(*m_device, m_font, run, 10, 10, {0, 0, 590, 350});
    m_device->EndPage();
    Image image;
    EXPECT_TRUE(tarvel::testing::ReadPng(m_device->PagePath(m_device->pageCount()), &image));
    return image;
  }
  // Columns of the image that hold ink.
  static std::vector<bool> InkColumns(const Image& image) {
    std::vector<bool> ink(image.width);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) ink[x] = ink[x] || image.IsInk(x, y);
    return ink;
  }

  tarvel::testing::TempDir m_dir;
  std::string m_file;
  std::unique_ptr<CairoDevice> m_device;
  FontId m_font = 0;
};

TEST_F(CairoCodePage, Windows1252BytesAreTheirCharacters) {
  struct Row {
    const char* what;
    unsigned char byte;
    char32_t character;  // 0xFFFF: none, the missing glyph
  } rows[] = {{"ASCII", 'A', U'A'},
              {"euro sign", 0x80, 0x20AC},
              {"low quote", 0x82, 0x201A},
              {"em dash", 0x97, 0x2014},
              {"y diaeresis", 0x9F, 0x0178},
              {"Latin-1", 0xE9, 0x00E9},
              {"undefined 0x81", 0x81, 0xFFFF},
              {"undefined 0x9D", 0x9D, 0xFFFF}};
  std::vector<int> advances = Singles();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool hasGlyph = false;
    EXPECT_EQ(advances[row.byte], Expected(row.character, &hasGlyph));
    EXPECT_EQ(hasGlyph, row.character != 0xFFFF) << "DejaVu Sans has every defined character";
  }
}

TEST_F(CairoCodePage, UndefinedByteDrawsTheMissingGlyph) {
  MeasuredRun run = tarvel::testing::Measure(*m_device, m_font, "\x81");
  EXPECT_EQ(run.width, Missing());
  Image image = DrawPage(run);
  std::vector<bool> ink = InkColumns(image);
  int inkColumns = static_cast<int>(std::count(ink.begin(), ink.end(), true));
  EXPECT_GT(inkColumns, run.width / 2) << "the missing glyph's box";
  for (int x = 0; x < image.width; ++x)
    if (ink[x]) {
      EXPECT_TRUE(x >= 10 && x < 10 + run.width) << x;
    }
  EXPECT_EQ(m_device->status(), tarvel::dev::Status::kOk);
}

TEST_F(CairoCodePage, DoubleByteStringMeasuresAndDrawsAsItsCharacters) {
  struct Row {
    const char* what;
    int codePage;
    const char* bytes;  // A, two double-byte characters, B
    char32_t chars[2];
  } rows[] = {{"932 hiragana",
               932,
               "A\x82\xA0\x82\xA2"
               "B",
               {0x3042, 0x3044}},
              {"932 full-width A",
               932,
               "A\x82\x60\x82\x61"
               "B",
               {0xFF21, 0xFF22}},
              {"936 ni hao",
               936,
               "A\xC4\xE3\xBA\xC3"
               "B",
               {0x4F60, 0x597D}},
              {"949 hangul",
               949,
               "A\xB0\xA1\xB0\xA2"
               "B",
               {0xAC00, 0xAC01}},
              {"950 Big5",
               950,
               "A\xA4\x40\xA4\x41"
               "B",
               {0x4E00, 0x4E59}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(_setmbcp(row.codePage), 0);
    MeasuredRun run = tarvel::testing::Measure(*m_device, m_font, row.bytes);
    ASSERT_EQ(run.advances.size(), 6u);
    bool has = false;
    EXPECT_EQ(run.advances[0], Expected(U'A', &has));
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ExpectAdvance(run.advances[1 + 2 * i], row.chars[i], true);
      EXPECT_EQ(run.advances[2 + 2 * i], 0) << "trail byte";
    }
    EXPECT_EQ(run.width, run.advances[0] + run.advances[1] + run.advances[3] + run.advances[5]);

    Image image = DrawPage(run);
    std::vector<bool> ink = InkColumns(image);
    // Ink in every character's cell, and nowhere past the measured width.
    int x = 10;
    for (int i : {0, 1, 3, 5}) {  // where the four characters start
      bool any = false;
      for (int c = x; c < x + run.advances[i]; ++c) any = any || ink[c];
      EXPECT_TRUE(any) << "cell " << i;
      x += run.advances[i];
    }
    for (int c = 10 + run.width + 2; c < image.width; ++c) ASSERT_FALSE(ink[c]) << c;
  }
}

TEST_F(CairoCodePage, LoneLeadByteAndBrokenPairsNeverFail) {
  ASSERT_EQ(_setmbcp(932), 0);
  std::vector<int> advances = Singles();
  EXPECT_EQ(advances[0x82], Missing()) << "a lead byte alone has no character";
  bool has = false;
  ExpectAdvance(advances[0xB1], 0xFF71, false);  // half-width katakana
  // A lead byte with a trail that makes no character: one full-width missing glyph.
  EXPECT_EQ(m_device->GetCharAdvance(m_font, "\x82\x01", 2), 2 * Missing());
  MeasuredRun run = tarvel::testing::Measure(*m_device, m_font, "x\x82");
  EXPECT_EQ(run.width, Expected(U'x', &has) + Missing());
  DrawPage(run);
  EXPECT_EQ(m_device->status(), tarvel::dev::Status::kOk);
}

TEST_F(CairoCodePage, FollowsTheProcessCodePageWhenItChanges) {
  std::vector<int> before = Singles();
  ASSERT_EQ(_setmbcp(932), 0);
  std::vector<int> during = Singles();
  ASSERT_EQ(_setmbcp(1252), 0);
  std::vector<int> after = Singles();
  EXPECT_NE(before[0x82], during[0x82]);
  EXPECT_EQ(before, after);
}

}  // namespace

// A whole code page is measured a row of double-byte characters at a time, without loading
// the glyphs: each row gives every character what measuring it alone gives, for a
// fixed-pitch and a proportional face (own, borrowed and missing glyphs), whether the face's
// glyphs were loaded before (a second size of a face already measured) or not.
TEST(CairoDoubleByteRows, ARowGivesWhatEachCharacterGives) {
  for (int codePage : {932, 936, 949, 950}) {
    for (const char* face : {"DejaVu Sans Mono", "DejaVu Sans"}) {
      SCOPED_TRACE(std::to_string(codePage) + " " + face);
      ASSERT_EQ(_setmbcp(codePage), 0);
      tarvel::testing::TempDir dir;
      CairoDevice rows(tarvel::testing::SmallPage(CairoSink::kPdf, dir.File("rows.pdf")));
      CairoDevice chars(tarvel::testing::SmallPage(CairoSink::kPdf, dir.File("chars.pdf")));
      FontSpec spec;
      snprintf(spec.face, sizeof spec.face, "%s", face);
      spec.height = -kPpem;
      FontSpec larger = spec;
      larger.height = -(kPpem + 13);
      const FontId rowFont = rows.RealizeFont(spec), rowLarger = rows.RealizeFont(larger);
      const FontId charFont = chars.RealizeFont(spec);
      std::set<int> advances;
      int wrong = 0;
      std::string first;
      auto expect = [&](int got, int want, int lead, int trail, const char* what) {
        if (got == want) return;
        if (wrong++ == 0) {
          first = std::string(what) + " " + std::to_string(lead) + "," + std::to_string(trail) +
                  ": " + std::to_string(got) + " against " + std::to_string(want);
        }
      };
      for (int lead = 0; lead < 256; ++lead) {
        if (tarvel::CurrentCharRule().length[lead] != 2) continue;
        std::array<int, 256> row{}, larger1{}, larger2{};
        rows.GetDoubleByteAdvances(rowFont, static_cast<unsigned char>(lead), row);
        for (int trail = 0; trail < 256; ++trail) {
          const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          const int alone =
              trail < tarvel::kLowestTrailByte ? 0 : chars.GetCharAdvance(charFont, bytes, 2);
          expect(row[static_cast<size_t>(trail)], alone, lead, trail, "row");
          advances.insert(alone);
        }
        // The face's glyphs are loaded on `chars` now: a new size reads them.
        const FontId charLarger = chars.RealizeFont(larger);
        chars.GetDoubleByteAdvances(charLarger, static_cast<unsigned char>(lead), larger1);
        rows.GetDoubleByteAdvances(rowLarger, static_cast<unsigned char>(lead), larger2);
        for (int trail = 0; trail < 256; ++trail) {
          expect(larger1[static_cast<size_t>(trail)], larger2[static_cast<size_t>(trail)], lead,
                 trail, "larger");
        }
      }
      EXPECT_EQ(wrong, 0) << first;
      EXPECT_GE(advances.size(), 3u) << "own, borrowed or missing glyphs: more than one width";
    }
  }
  _setmbcp(1252);
}
