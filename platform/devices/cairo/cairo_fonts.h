// Fonts of the cairo device: the process code page's characters, font lookup through
// fontconfig, metrics and advances from FreeType, and the per-font caches that make
// measuring and drawing table look-ups. Which face, glyph, size and text each character
// gets is decided here, for every sink alike; the drawing code only places what it is told.
//
// How it works. A `Face` is one font file (file and index) with its size-independent
// data: the table values, and per byte of the code page its glyph, advance in font units
// and ink box, filled when the face is first realised (double-byte characters row by row,
// a lead byte's 256 trail bytes at a time, when first met). A `Font` is a face at one ppem
// with its TEXTMETRIC, the rounded advance of every byte and the cairo scaled fonts that
// draw it (its own, and one per face and horizontal size used for other glyphs). The byte
// tables depend on the code page: when the process code page changes, every byte table is
// rebuilt on the next call (`FontCatalog::Sync`).
//
// Fallback. A character that the face lacks is taken from the first of these that has it
// (`FontCatalog::FallbackFor`):
//   1. the families the host names (CairoOptions::fallbackFamilies), in their order;
//   2. the faces for East Asian text (`kJapaneseFamily`, `kChineseFamily`), the one of the
//      code page first: Japanese for 932, UTF-8 and the single-byte code pages, Chinese for
//      936, 949 and 950 (Chinese and Korean); Han characters so take the forms of the
//      source's language;
//   3. the fonts that fontconfig ranks after the face for its family (as GDI links fonts);
//   4. `kSymbolFamily`, for symbols and emoji, when fontconfig did not rank it.
// A family that is not installed is passed over. The borrowed glyph's advance and ink are
// converted to the face's units.
//
// Cells. In a fixed-pitch face a borrowed glyph fills whole cells (the missing glyph's
// advance): two for a wide character (a double-byte one, or an East Asian wide one in
// UTF-8), one for any other; so does a wide character that no font has, drawn as the
// face's missing glyph. `PlaceGlyph` says how a glyph sits in the room the layout gives
// its character: a glyph that fills cells is scaled horizontally to exactly that room
// (a CJK glyph of one em in two cells of 0.6 em is drawn 1.2 times as wide), so that its
// neighbours touch it as in a word (PDF text extraction sees no gap and takes no cell for
// a blank) and nothing overlaps. The layout's advances never change with this.
//
// Text. Glyphs that the face's own cmap does not name (borrowed glyphs, and the missing
// glyph, which stands for many characters) are drawn with the text of their character
// (`GlyphInfo::text`, `TextOf`), so that a PDF reads back every character as itself, the
// ones drawn as missing-glyph boxes too.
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

#include "cairo/font_answers.h"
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
  int cells = 0;           // > 0: advances that many missing-glyph cells (PlaceGlyph)
  bool draws = true;       // false for control characters
  /// From the glyph's own origin: read from the outline when first asked (Face::InkOf),
  /// so that a face's byte tables are made without loading 256 outlines.
  mutable InkBox ink;
  mutable bool inkKnown = false;
  /// The character it stands for (kNoChar: none), for the glyphs whose text must be given
  /// with them (NeedsText).
  char32_t character = kNoChar;
  /// Whether the glyph is drawn with its text: a borrowed glyph or the missing glyph.
  bool NeedsText() const { return source != nullptr || glyph == 0; }
  /// Whether no installed face draws the character (it shows as the missing glyph).
  bool Missing() const { return glyph == 0 && character != kNoChar && draws; }
};

/// The families of the faces for East Asian text and for symbols (set-up installs them).
inline constexpr const char* kJapaneseFamily = "IPAexGothic";
inline constexpr const char* kChineseFamily = "WenQuanYi Micro Hei";
inline constexpr const char* kSymbolFamily = "Symbola";

/// The UTF-8 text that a glyph is drawn with: its character, or U+FFFD for a glyph that
/// stands for no character (an undefined byte of the code page).
std::string TextOf(const GlyphInfo& g);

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
  /// The ink box of `g`, one of this face's GlyphInfo (in this face's units).
  const InkBox& InkOf(const GlyphInfo& g);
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
  /// `ink` true: the outline is loaded for the ink box at once (else when first asked).
  GlyphInfo Lookup(char32_t c, bool wide, bool ink = false);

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
  std::string foundFamily;   // the first family name of the face fontconfig found
  bool familyAsked = false;  // one of the face's family names is the one asked for
  FontMetrics metrics;
  int underlineOffset = 0;     // below the baseline, logical units
  int underlineThickness = 1;  // logical units
  std::array<int, 256> advances{};
  std::array<std::unique_ptr<std::array<int, 256>>, 256> doubleAdvances;
  /// Advances of UTF-8 characters by code point >> 8; -1 until asked. Kept whatever the
  /// code page.
  std::vector<std::unique_ptr<std::array<int, 256>>> charAdvances;
  cairo_scaled_font_t* scaled = nullptr;
  /// Scaled fonts for other faces and horizontal sizes, made when first drawn.
  struct OtherScaled {
    Face* face;  // null: the font's own face
    double width;
    cairo_scaled_font_t* scaled;
  };
  std::vector<OtherScaled> otherScaled;
};

/// Where and how wide a glyph is drawn.
struct GlyphPlace {
  double x = 0;      // its origin, logical units
  double width = 0;  // the horizontal size of its face: logical units per em
  /// Whether that is another size than the font's own glyphs have (Font::width).
  bool scaled = false;
};

/// How `g`, a glyph of `font`, is drawn in the `advance` logical units that its character
/// takes from pen position `x`: at the pen, in the face's size or, when it fills cells,
/// scaled horizontally to exactly `advance` (see the top of this file).
GlyphPlace PlaceGlyph(const Font& font, const GlyphInfo& g, double x, long advance);

/// Every face and font of a device.
class FontCatalog {
 public:
  /// `ctm`: the device's map from logical units to cairo device space, for the scaled
  /// fonts; `defaultPpem`: the em height of fonts realised with height 0.
  /// `fallbackFamilies`: families tried first for characters a face lacks, in order.
  FontCatalog(std::string defaultFace, int defaultPpem, const cairo_matrix_t& ctm,
              std::vector<std::string> fallbackFamilies = {});
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  /// Whether the catalog is one that a device with these settings would make, so that it
  /// can take it over from another.
  bool Serves(const std::string& defaultFace, int defaultPpem,
              const std::vector<std::string>& fallbackFamilies) const {
    return defaultFace == m_defaultFace && std::max(1, defaultPpem) == m_defaultPpem &&
           fallbackFamilies == m_fallbackFamilies;
  }
  /// The map of the device that takes the catalog over; scaled fonts made for another are
  /// let go (made again when drawn).
  void UseCtm(const cairo_matrix_t& ctm);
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
  /// A face other than `face` that has a glyph for `c`, or null, in the fallback order
  /// (the top of this file) of the process code page.
  Face* FallbackFor(Face& face, char32_t c);
  /// The scaled font that draws `source`'s glyphs in `font` (null: the font's own face)
  /// at horizontal size `width` (logical units per em).
  cairo_scaled_font_t* ScaledFor(Font& font, Face* source, double width);
  /// The glyph of the character of `length` bytes at `bytes` in the process code page (as
  /// tarvel::CharLength cut it) in `font`'s face, which must be there.
  const GlyphInfo& GlyphOf(Font& font, const unsigned char* bytes, int length);
  /// Whether a face of `family` is installed.
  bool FamilyInstalled(const std::string& family) { return Named(family, false) != nullptr; }

 private:
  Face* OpenFace(Font* font);
  Face* OpenFile(const std::string& path, int index, bool syntheticBold);
  void ListCandidates(Face& face);
  /// The named family's face (bold: its bold one when it has one), resolved once; null
  /// when it is not installed.
  const Face::Candidate* Named(const std::string& family, bool bold);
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
  std::vector<std::string> m_fallbackFamilies;
  /// What fontconfig matched for a family, weight and slant (OpenFace).
  struct Matched {
    std::string family;
    int weightAsked = 0;
    bool italic = false;
    FontAnswer answer;
  };
  std::vector<Matched> m_matched;
  struct NamedFace {
    std::string family;
    bool bold = false;
    bool found = false;
    Face::Candidate candidate;
    ~NamedFace() {
      if (candidate.charset != nullptr) FcCharSetDestroy(candidate.charset);
    }
  };
  std::vector<std::unique_ptr<NamedFace>> m_named;
};

}  // namespace tarvel::dev::cairo_impl
