// Metrics and advances of the cairo device against the default font's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoOptions;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontMetrics;
using tarvel::dev::FontSpec;
using tarvel::testing::HandTables;

// The sign of height picks its meaning: negative asks for an em of that size, positive for a cell,
// and zero for the default size. snprintf cuts a face name that is too long and still ends it with
// a null.
FontSpec Spec(const char* face, int height, int weight = 400, bool italic = false) {
  FontSpec spec;
  snprintf(spec.face, sizeof spec.face, "%s", face);
  spec.height = height;
  spec.weight = weight;
  spec.italic = italic;
  return spec;
}

class CairoMetrics : public ::testing::Test {
 protected:
  // The tables are read from the font file without the device, so the expected values do not
  // depend on the code under test. A fatal failure here keeps gtest from running the test body.
  void SetUp() override {
    ASSERT_TRUE(
        tarvel::testing::ReadHandTables(tarvel::testing::FontFile("DejaVu Sans Mono"), &m_tables));
    CairoOptions options;  // 600 dpi
    options.path = m_dir.File("metrics.pdf");
    m_device = std::make_unique<CairoDevice>(options);
    ASSERT_EQ(m_device->status(), tarvel::dev::Status::kOk);
  }
  // Font units to logical units at `ppem`, by hand.
  double Scale(int units, int ppem) const {
    return static_cast<double>(units) * ppem / m_tables.unitsPerEm;
  }

  tarvel::testing::TempDir m_dir;
  HandTables m_tables;
  std::unique_ptr<CairoDevice> m_device;
};

TEST_F(CairoMetrics, DefaultFontAtNinePointsMatchesItsTables) {
  // 9 pt at 600 dpi: 75 pixels per em.
  const int ppem = 9 * 600 / 72;
  FontMetrics m = m_device->GetMetrics(m_device->RealizeFont(Spec("", -ppem)));
  const double cell = Scale(m_tables.winAscent + m_tables.winDescent, ppem);
  // The part of the line gap that the taller win cell has not already used up. With a gap of 200,
  // a win cell of 2400 and an hhea height of 2300 it is 100; with a gap of 50 it would be
  // negative, so it stops at 0. The descender is signed, hence the subtraction.
  const double gap =
      std::max(0, m_tables.lineGap - ((m_tables.winAscent + m_tables.winDescent) -
                                      (m_tables.hheaAscender - m_tables.hheaDescender)));
  // Ascent, descent and leading may each be rounded, up to 1.5 units together, hence the tolerance
  // of 2.
  EXPECT_NEAR(m.height + m.externalLeading, cell + Scale(static_cast<int>(gap), ppem), 2.0)
      << "line height";
  EXPECT_NEAR(m.aveCharWidth, Scale(m_tables.xAvgCharWidth, ppem), 1.0);
  EXPECT_NEAR(m.ascent, Scale(m_tables.winAscent, ppem), 1.0);
  EXPECT_NEAR(m.descent, Scale(m_tables.winDescent, ppem), 1.0);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_EQ(m.internalLeading, m.height - ppem);
  EXPECT_NEAR(m.maxCharWidth, Scale(m_tables.maxAdvance, ppem), 1.0);
}

TEST_F(CairoMetrics, HeightSelectsCellOrEm) {
  struct Row {
    const char* what;
    int height;
  } rows[] = {{"em height 50", -50},
              {"em height 200", -200},
              {"cell height 100", 100},
              {"cell height 333", 333},
              {"default size", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FontMetrics m = m_device->GetMetrics(m_device->RealizeFont(Spec("", row.height)));
    // Internal leading is the cell height less the em, so this gets back the em the device chose,
    // whichever way the size was requested.
    int ppem = m.height - m.internalLeading;
    if (row.height < 0) {
      EXPECT_EQ(ppem, -row.height);
    } else if (row.height > 0) {
      EXPECT_NEAR(m.height, row.height, 1);
    } else {
      // 10 * 600 / 72 is 83.33, so the default em is 83.
      EXPECT_EQ(ppem, std::lround(10 * 600 / 72.0)) << "10 pt by default";
    }
  }
}

TEST_F(CairoMetrics, TwoSizesGiveDifferentMetrics) {
  FontMetrics small = m_device->GetMetrics(m_device->RealizeFont(Spec("DejaVu Sans Mono", -75)));
  FontMetrics large = m_device->GetMetrics(m_device->RealizeFont(Spec("DejaVu Sans Mono", -100)));
  EXPECT_LT(small.height, large.height);
  EXPECT_LT(small.aveCharWidth, large.aveCharWidth);
  EXPECT_LT(small.ascent, large.ascent);
}

TEST_F(CairoMetrics, AdvancesAreRoundedPerGlyph) {
  const int ppem = 75;
  FontId font = m_device->RealizeFont(Spec("", -ppem));
  int advances[256];
  m_device->GetAdvances(font, std::span<int, 256>(advances, 256));
  // The braces make every item an int, as a list in a range-for needs a single type. 0xE9 covers
  // the upper half of the byte range, where a signed char would index wrongly.
  for (int c : {int{'x'}, int{'W'}, int{' '}, int{'0'}, 0xE9}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(advances[c], std::lround(Scale(m_tables.advanceOfChar[c], ppem)));
  }
}

TEST_F(CairoMetrics, ProportionalFaceHasOwnWidths) {
  FontId font = m_device->RealizeFont(Spec("DejaVu Sans", -100));
  int advances[256];
  m_device->GetAdvances(font, std::span<int, 256>(advances, 256));
  EXPECT_LT(advances['i'], advances['W']);
  FontMetrics m = m_device->GetMetrics(font);
  EXPECT_GT(m.maxCharWidth, m.aveCharWidth);
}

TEST_F(CairoMetrics, EqualSpecsShareOneFontAndStylesAreFound) {
  FontId a = m_device->RealizeFont(Spec("DejaVu Sans Mono", -60));
  FontId b = m_device->RealizeFont(Spec("DejaVu Sans Mono", -60));
  // The same specification must give the same id; the weight and the slant are part of what is
  // compared, as the two checks after this show.
  EXPECT_EQ(a, b);
  FontId bold = m_device->RealizeFont(Spec("DejaVu Sans Mono", -60, 700));
  FontId italic = m_device->RealizeFont(Spec("DejaVu Sans Mono", -60, 400, true));
  EXPECT_NE(bold, a);
  EXPECT_NE(italic, a);
  FontMetrics m = m_device->GetMetrics(bold);
  EXPECT_EQ(m.weight, 700);
  EXPECT_TRUE(m_device->GetMetrics(italic).italic);
  EXPECT_EQ(m_device->status(), tarvel::dev::Status::kOk);
}

// No RealizeFont call returned this id. The device records the error but still hands out usable
// metrics, so a caller that divides by the height does not meet a zero.
TEST_F(CairoMetrics, UnknownIdReportsBadFontAndMeasuresAsDefault) {
  FontMetrics m = m_device->GetMetrics(12345);
  EXPECT_GT(m.height, 0);
  EXPECT_EQ(m_device->status(), tarvel::dev::Status::kBadFont);
}

}  // namespace
