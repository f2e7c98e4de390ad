// Helpers for the cairo device tests.
#include "cairo/cairo_test_support.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/mbcs.h"

namespace tarvel::testing {

// Asks fontconfig for its best match, so an unknown family still yields some installed font and
// the result may be of another family. The name can carry pattern properties too, as
// BorrowedAdvance does with a charset. With no match the result is an empty string.
std::string FontFile(const std::string& family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
    file = reinterpret_cast<const char*>(name);
  // The matched pattern owns the string that name points to, so it is released only after the path
  // has been copied into file.
  if (match != nullptr) FcPatternDestroy(match);
  return file;
}

// Reads the metrics straight from the font's tables in unscaled font units. A face without an OS/2
// or hhea table gives false and leaves out untouched.
bool ReadHandTables(const std::string& file, HandTables* out) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face;
  bool ok = FT_New_Face(library, file.c_str(), 0, &face) == 0;
  if (ok) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    ok = os2 != nullptr && hhea != nullptr;
    if (ok) {
      out->unitsPerEm = face->units_per_EM;
      out->winAscent = os2->usWinAscent;
      out->winDescent = os2->usWinDescent;
      out->xAvgCharWidth = os2->xAvgCharWidth;
      out->hheaAscender = hhea->Ascender;
      out->hheaDescender = hhea->Descender;
      out->lineGap = hhea->Line_Gap;
      out->maxAdvance = hhea->advance_Width_Max;
      FT_Fixed advance = 0;
      FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &advance);
      out->missingAdvance = static_cast<int>(advance);
      // FreeType picks a Unicode charmap by default, so c is a code point from U+0000 to U+00FF,
      // not a byte of the current code page. A character the font lacks maps to glyph 0 and so
      // gets the same advance as missingAdvance.
      for (int c = 0; c < 256; ++c) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        out->hasGlyph[c] = glyph != 0;
        FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
        out->advanceOfChar[c] = static_cast<int>(advance);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ok;
}

// Scales the advance without rounding: 1024 units in a face of 2048 units per em at 15 ppem give
// 7.5.
bool BorrowedAdvance(const std::string& family, char32_t c, int ppem, double* advance) {
  char charset[32];
  std::snprintf(charset, sizeof charset, ":charset=%x", static_cast<unsigned>(c));
  bool has = false;
  int unitsPerEm = 0;
  int units = HandAdvance(FontFile(family + charset), c, &has, &unitsPerEm);
  // fontconfig may return a font that lacks the character after all; has then stays false, and the
  // advance of glyph 0 must not pass for a real one.
  if (!has || units < 0 || unitsPerEm <= 0) return false;
  *advance = static_cast<double>(units) * ppem / unitsPerEm;
  return true;
}

// Returns font units, or -1 when the face cannot be opened or the advance read. A missing
// character is no failure: the result is then glyph 0's advance with hasGlyph false. If the face
// does not open, hasGlyph is not written, so callers initialise it.
int HandAdvance(const std::string& file, char32_t c, bool* hasGlyph, int* unitsPerEm) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return -1;
  FT_Face face;
  int result = -1;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_UInt glyph = FT_Get_Char_Index(face, c);
    *hasGlyph = glyph != 0;
    if (unitsPerEm != nullptr) *unitsPerEm = face->units_per_EM;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0)
      result = static_cast<int>(advance);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return result;
}

int GlyphInkRight(const std::string& file, char32_t c) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return 0;
  FT_Face face;
  int result = 0;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      FT_BBox box;
      // The control box also encloses off-curve points, so its right edge can lie beyond the ink
      // itself.
      FT_Outline_Get_CBox(&face->glyph->outline, &box);
      result = static_cast<int>(box.xMax);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return result;
}

bool ReadPng(const std::string& path, Image* out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    out->width = cairo_image_surface_get_width(s);
    out->height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    for (int y = 0; y < out->height; ++y) {
      // The stride counts bytes and may exceed width * 4, so the row is found on the byte pointer
      // before the cast to 32-bit pixels.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < out->width; ++x)
        out->pixels[static_cast<size_t>(y) * out->width + x] = row[x] & 0xFFFFFF;
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

// Keeps one advance per byte, not per character: a double-byte character puts its whole width on
// the first byte and 0 on the second, so widths 9 and 18 for "x" and a kanji give 9, 18, 0 and a
// total of 27.
MeasuredRun Measure(dev::Device& device, dev::FontId font, const std::string& text) {
  MeasuredRun run;
  run.text = text;
  int single[256];
  device.GetAdvances(font, std::span<int, 256>(single, 256));
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    const int len = CharLength(text.data() + i, static_cast<int>(text.size() - i));
    const int a = len > 1 ? device.GetCharAdvance(font, text.data() + i, len) : single[b];
    run.advances.push_back(a);
    for (int k = 1; k < len; ++k) run.advances.push_back(0);
    run.width += a;
    i += static_cast<size_t>(len);
  }
  return run;
}

void DrawMeasured(dev::Device& device, dev::FontId font, const MeasuredRun& run, int x, int y,
                  RECT clip, COLORREF color, bool underline) {
  // The run only points into the measured text and advances, so both must outlive the DrawRun
  // call.
  dev::TextRun r;
  r.font = font;
  r.x = x;
  r.y = y;
  r.bytes = run.text.data();
  r.length = static_cast<int>(run.text.size());
  r.advances = run.advances.data();
  r.color = color;
  r.clip = clip;
  r.underline = underline;
  device.DrawRun(r);
}

dev::CairoOptions SmallPage(dev::CairoSink sink, const std::string& path) {
  dev::CairoOptions options;
  options.sink = sink;
  options.path = path;
  options.resolution = 150;
  options.page = dev::PageSize::Millimetres(100, 60);
  options.title = "Test listing";
  options.creationDate = "2026-01-02T03:04:05";
  return options;
}

}  // namespace tarvel::testing

namespace {

// cairo and fontconfig keep fonts in process-wide caches whose fontconfig patterns hold
// offsets, not pointers, so LeakSanitizer would count them as leaks; they are emptied
// once every test has released its devices.
class FontCachesReset : public ::testing::Environment {
 public:
  void TearDown() override {
    // cairo goes first because its cached fonts still hold fontconfig patterns, which must be
    // released before FcFini.
    cairo_debug_reset_static_data();
    FcFini();
  }
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_fontCachesReset =
    ::testing::AddGlobalTestEnvironment(new FontCachesReset);

}  // namespace
