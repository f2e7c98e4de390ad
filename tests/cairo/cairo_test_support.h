// Helpers for the cairo device tests: the default font's tables read by hand, the pixels
// of a written PNG, the text of a written PDF, and runs measured from the device.
#pragma once

#include <string>
#include <vector>

#include "platform/cairo_device.h"
#include "support/shell.h"

namespace tarvel::testing {

/// The tables of a font file as read directly with FreeType, in font units.
struct HandTables {
  int unitsPerEm = 0;
  int winAscent = 0, winDescent = 0;
  int hheaAscender = 0, hheaDescender = 0, lineGap = 0;
  int xAvgCharWidth = 0;
  int maxAdvance = 0;
  /// Advance in font units of the glyph of Unicode `c` (the missing glyph when absent).
  std::vector<int> advanceOfChar = std::vector<int>(256);
  int missingAdvance = 0;
  bool hasGlyph[256] = {};
};

/// Advance in font units of Unicode `c` in the font file, and whether the font has a glyph
/// for it (else the missing glyph's advance); -1 when the file cannot be read.
int HandAdvance(const std::string& file, char32_t c, bool* hasGlyph, int* unitsPerEm = nullptr);

/// Right edge of the ink of Unicode `c`'s glyph, in font units from its origin.
int GlyphInkRight(const std::string& file, char32_t c);

/// Advance, in logical units at `ppem`, of `c` in the font that fontconfig picks for
/// `family` when it must hold `c` (the font a face lacking `c` borrows it from); false when
/// no font has it.
bool BorrowedAdvance(const std::string& family, char32_t c, int ppem, double* advance);

/// The file fontconfig gives for `family`.
std::string FontFile(const std::string& family);
/// Reads the tables of `file` with FreeType; false when it cannot.
bool ReadHandTables(const std::string& file, HandTables* out);

/// A PNG read back: pixels as 0xRRGGBB.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
  unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool IsInk(int x, int y) const { return At(x, y) != 0xFFFFFF; }
};
bool ReadPng(const std::string& path, Image* out);

/// A line of text with its advances from the device's tables, as the GDI layer measures.
struct MeasuredRun {
  std::string text;
  std::vector<int> advances;
  int width = 0;
};
MeasuredRun Measure(dev::Device& device, dev::FontId font, const std::string& text);

/// Draws `run` in `font` at x, y, clipped to `clip`, at the advances it was measured with.
void DrawMeasured(dev::Device& device, dev::FontId font, const MeasuredRun& run, int x, int y,
                  RECT clip, COLORREF color = 0, bool underline = false);

/// Options of a small page for tests: `sink` to `path`, 150 dpi logical and raster.
dev::CairoOptions SmallPage(dev::CairoSink sink, const std::string& path);

}  // namespace tarvel::testing
