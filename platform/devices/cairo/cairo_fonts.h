// Fonts of the cairo device: the process code page's characters, font lookup through
// fontconfig, metrics and advances from FreeType, and the per-font caches that make
// measuring and drawing table look-ups.
//
// How it works. A `Face` is one font file (file and index) with its size-independent
// data: the table values, and per byte of the code page its glyph, advance in font units
// and ink box, filled when the face is first realised (double-byte characters row by row,
// a lead byte's 256 trail bytes at a time, when first met). A character that the face
// lacks is taken from the first font that fontconfig ranks after it for its family and
// that has the character (as GDI links fonts); its advance and ink are converted to the
// face's units. In a fixed-pitch face such a character, and a double-byte character that
// no font has, fills whole cells: one per byte of the character, with its glyph centred.
// A `Font` is a face at one ppem with its TEXTMETRIC, the rounded advance of every byte
// and the cairo scaled fonts that draw it (its own, and one per fallback face used). The
// byte tables depend on the code page: when the process code page changes, every byte
// table is rebuilt on the next call (`FontCatalog::Sync`).
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/device.h"

namespace tarvel::dev::cairo_impl {

/// No character in the code page.
constexpr char32_t kNoChar = 0xFFFFFFFF;
/// What a bad UTF-8 byte is shown as.
constexpr char32_t kReplacementChar = 0xFFFD;
/// Pages of 256 code points, up to U+10FFFF.
constexpr size_t kCodePointPages = 0x110000 >> 8;

/// Rounds a x b / c half away from zero, for a, b >= 0 and c > 0.
inline int ScaleRound(long a, long b, long c) {
  long n = a * b;
  return static_cast<int>(n >= 0 ? (2 * n + c) / (2 * c) : -((-2 * n + c) / (2 * c)));
}

/// The characters of the process code page: single bytes by table, double-byte
/// characters through iconv, converted a lead byte's row at a time and kept. UTF-8 needs
/// no conversion (the device decodes it with DecodeUtf8); its single bytes from 0x80 on
/// are bad bytes, the replacement character.
class CodePageMap {
 public:
  CodePageMap() = default;
  ~CodePageMap();
  CodePageMap(const CodePageMap&) = delete;
  CodePageMap& operator=(const CodePageMap&) = delete;

  /// Follows the process code page; true when it changed. The tables of every code page
  /// met are kept, so that a host switching between code pages (one per source) pays for
  /// each only once.
  bool Sync();
  int codePage() const { return m_codePage; }
  /// Character of a single byte, or kNoChar (a lead byte alone, an undefined byte).
  char32_t Single(unsigned char b) const { return m_current->single[b]; }
  /// Character of a double-byte sequence, or kNoChar.
  char32_t Double(unsigned char lead, unsigned char trail);

 private:
  struct Tables {
    int codePage = 0;
    std::array<char32_t, 256> single{};
    std::array<std::unique_ptr<std::array<char32_t, 256>>, 256> rows;
    iconv_t iconv = reinterpret_cast<iconv_t>(-1);
  };
  char32_t Convert(const char* bytes, size_t n);

  int m_codePage = 0;  // 0: not yet synced
  std::vector<std::unique_ptr<Tables>> m_tables;
  Tables* m_current = nullptr;
};

/// An ink box in font units (y up), or empty.
struct InkBox {
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool empty = true;
};

/// What the tables of a face give, in font units.
struct FaceTables {
  int unitsPerEm = 2048;
  int ascent = 0;   // usWinAscent, or hhea ascender
  int descent = 0;  // usWinDescent, or -hhea descender
  int externalGap = 0;
  int avgCharWidth = 0;  // 0: none
  int maxAdvance = 0;
  int underlinePosition = 0;  // below the baseline when negative
  int underlineThickness = 0;
};

class Face;
class FontCatalog;

/// Glyph data of one character of a face, size-independent. Units are the face's font
/// units, also for a glyph taken from a fallback face.
struct GlyphInfo {
  unsigned glyph = 0;      // in `source`; 0: the missing glyph
  Face* source = nullptr;  // the fallback face the glyph comes from; null: the face itself
  int advance = 0;         // the glyph's own advance
  int cells = 0;           // > 0: advances that many missing-glyph cells, glyph centred
  bool draws = true;       // false for control characters
  InkBox ink;              // from the glyph's own origin
};

/// One font file and index, opened once.
class Face {
 public:
  Face(FontCatalog* catalog, FT_Face ft, cairo_font_face_t* cairo)
      : m_catalog(catalog), m_ft(ft), m_cairo(cairo) {}
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  void ReadTables();
  /// Takes the byte tables of the map's code page: made on first use, kept afterwards.
  void Rebuild(CodePageMap& map);
  /// Whether the byte tables are there (a face opened only as a fallback has none).
  bool built() const { return m_built; }
  /// Advance of a glyph in logical units at `ppem`, by the cell rule.
  int Scaled(const GlyphInfo& g, int ppem) const;
  const GlyphInfo& Single(unsigned char b) const { return m_bytes->single[b]; }
  const GlyphInfo& Double(CodePageMap& map, unsigned char lead, unsigned char trail);
  /// The double-byte character as Double has it but for its ink, which is left empty: from
  /// Double's row when there is one, else looked up without loading the glyph.
  GlyphInfo DoubleAdvanceOnly(CodePageMap& map, unsigned char lead, unsigned char trail);
  /// Glyph data of a character by its code point (UTF-8 text), looked up on first use and
  /// kept whatever the code page.
  const GlyphInfo& Char(char32_t c);
  const FaceTables& tables() const { return m_tables; }
  cairo_font_face_t* cairo() const { return m_cairo; }
  FT_Face ft() const { return m_ft; }

  std::string file;
  int index = 0;
  bool syntheticBold = false;

  /// A font that fontconfig ranks after this face, for characters this face lacks.
  struct Candidate {
    std::string file;
    int index = 0;
    bool bold = false;             // a bold face of its own
    FcCharSet* charset = nullptr;  // owned
  };
  std::vector<Candidate> candidates;
  bool candidatesListed = false;

 private:
  /// `ink` false: the glyph is not loaded, its ink box is left empty.
  GlyphInfo Lookup(char32_t c, bool wide, bool ink = true);

  FontCatalog* m_catalog;
  FT_Face m_ft;
  cairo_font_face_t* m_cairo;
  bool m_built = false;
  bool m_fixedPitch = false;
  int m_missingAdvance = 0;
  FaceTables m_tables;
  // Glyphs of the bytes and double-byte characters of one code page.
  struct ByteTables {
    int codePage = 0;
    std::array<GlyphInfo, 256> single{};
    std::array<std::unique_ptr<std::array<GlyphInfo, 256>>, 256> rows;
  };
  std::vector<std::unique_ptr<ByteTables>> m_byteTables;  // of every code page met
  ByteTables* m_bytes = nullptr;                          // of the current one
  struct CharPage {
    std::array<GlyphInfo, 256> glyphs{};
    std::array<bool, 256> known{};
  };
  std::vector<std::unique_ptr<CharPage>> m_chars;  // by code point >> 8
};

/// A face at one size.
struct Font {
  FontSpec spec;
  Face* face = nullptr;  // null: the font could not be loaded (draws nothing)
  int ppem = 0;
  double width = 0;  // horizontal size of the face's own glyphs (ppem, or the fixed-pitch fit)
  bool syntheticItalic = false;
  std::string foundFamily;     // the first family name of the face fontconfig found
  bool familyAsked = false;    // one of the face's family names is the one asked for
  FontMetrics metrics;
  int underlineOffset = 0;     // below the baseline, logical units
  int underlineThickness = 1;  // logical units
  std::array<int, 256> advances{};
  std::array<std::unique_ptr<std::array<int, 256>>, 256> doubleAdvances;
  /// Advances of UTF-8 characters by code point >> 8; -1 until asked. Kept whatever the
  /// code page.
  std::vector<std::unique_ptr<std::array<int, 256>>> charAdvances;
  cairo_scaled_font_t* scaled = nullptr;
  std::vector<std::pair<Face*, cairo_scaled_font_t*>> fallbackScaled;  // made when first drawn
};

/// Every face and font of a device.
class FontCatalog {
 public:
  /// `ctm`: the device's map from logical units to cairo device space, for the scaled
  /// fonts; `defaultPpem`: the em height of fonts realised with height 0.
  FontCatalog(std::string defaultFace, int defaultPpem, const cairo_matrix_t& ctm);
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  /// Realises a font; an equal spec gets the same id. `*ok` false when no font file
  /// could be loaded (the font then measures with stand-in metrics and draws nothing).
  FontId Realize(const FontSpec& spec, bool* ok);
  /// The font of an id, or null.
  Font* Get(FontId id) {
    return (id >= 0 && id < static_cast<int>(m_fonts.size())) ? m_fonts[id].get() : nullptr;
  }
  /// Follows the process code page (cheap when it did not change).
  void Sync();
  CodePageMap& codePage() { return m_map; }
  /// Advance of a double-byte character in `font`, in logical units.
  int DoubleAdvance(Font& font, unsigned char lead, unsigned char trail);
  /// The advances of `lead`,t for every trail byte t (0 below kLowestTrailByte), as
  /// DoubleAdvance gives them; a row not measured yet is measured without loading its
  /// glyphs (Face::DoubleAdvanceOnly) and kept for DoubleAdvance.
  void DoubleAdvanceRow(Font& font, unsigned char lead, std::span<int, 256> advances);
  /// Advance of a character of `length` (> 1) bytes of the process code page, as
  /// tarvel::CharLength cut it, in logical units.
  int CharAdvance(Font& font, const unsigned char* bytes, int length);
  /// A face other than `face` that has a glyph for `c`, or null.
  Face* FallbackFor(Face& face, char32_t c);
  /// The scaled font that draws `source`'s glyphs in `font` (null: the font's own face).
  cairo_scaled_font_t* ScaledFor(Font& font, Face* source);

 private:
  Face* OpenFace(Font* font);
  Face* OpenFile(const std::string& path, int index, bool syntheticBold);
  void ListCandidates(Face& face);
  cairo_scaled_font_t* MakeScaled(Face& face, double width, int ppem, bool italic);
  void Fill(Font& font);

  std::string m_defaultFace;
  int m_defaultPpem;
  cairo_matrix_t m_ctm;
  cairo_font_options_t* m_options = nullptr;
  FT_Library m_library = nullptr;
  CodePageMap m_map;
  std::vector<std::unique_ptr<Face>> m_faces;
  std::vector<std::unique_ptr<Font>> m_fonts;
};

}  // namespace tarvel::dev::cairo_impl
