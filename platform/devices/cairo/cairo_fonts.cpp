// Fonts of the cairo device: code page, fontconfig lookup, FreeType tables and caches.
#include "cairo/cairo_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>
#include <mutex>

#include "cairo/font_answers.h"
#include "platform/mbcs.h"

namespace tarvel::dev::cairo_impl {

namespace {

// Windows-1252 at 0x80-0x9F; the other bytes are Latin-1. Five bytes have no character.
constexpr char32_t k1252High[32] = {
    0x20AC, kNoChar, 0x201A,  0x0192, 0x201E,  0x2026,  0x2020, 0x2021,  0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,  kNoChar, 0x017D, kNoChar, kNoChar, 0x2018, 0x2019,  0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,  0x02DC,  0x2122, 0x0161,  0x203A,  0x0153, kNoChar, 0x017E, 0x0178};

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Synthetic oblique: the shear of the glyphs, x per unit of height.
constexpr double kObliqueShear = 0.2;

// The East Asian faces in the order a code page wants them: the source's own language first.
std::array<const char*, 2> EastAsianFamilies(int codePage) {
  if (codePage == 936 || codePage == 949 || codePage == 950)
    return {kChineseFamily, kJapaneseFamily};
  return {kJapaneseFamily, kChineseFamily};
}

}  // namespace

std::string TextOf(const GlyphInfo& g) {
  std::string text;
  AppendUtf8(g.character == kNoChar ? kReplacementChar : g.character, &text);
  return text;
}

GlyphPlace PlaceGlyph(const Font& font, const GlyphInfo& g, double x, long advance) {
  const Face* face = font.face;
  // The size of the glyph's own face: the fixed-pitch fit for the face's glyphs, the em for
  // a borrowed one.
  const double base = g.source == nullptr ? font.width : font.ppem;
  GlyphPlace place{x, base, false};
  if (g.cells <= 0 || face == nullptr || g.advance <= 0) return place;
  // The glyph's advance becomes the room, exactly.
  place.width = advance * static_cast<double>(face->tables().unitsPerEm) / g.advance;
  place.scaled = place.width != base;
  return place;
}

// ---------------------------------------------------------------------------------------

CodePageMap::~CodePageMap() {
  for (auto& t : m_tables)
    if (t->iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(t->iconv);
}

bool CodePageMap::Sync() {
  int cp = _getmbcp();
  if (cp == m_codePage) return false;
  m_codePage = cp;
  for (auto& t : m_tables) {
    if (t->codePage == cp) {
      m_current = t.get();
      return true;
    }
  }
  m_tables.push_back(std::make_unique<Tables>());
  m_current = m_tables.back().get();
  m_current->codePage = cp;
  const char* name = DoubleByteIconvName(cp);
  if (name != nullptr) m_current->iconv = iconv_open("UTF-32LE", name);
  const CharRule& rule = CurrentCharRule();
  std::array<char32_t, 256>& single = m_current->single;
  for (int b = 0; b < 256; ++b) {
    if (rule.utf8) {
      // UTF-8 is decoded by the device itself (Face::Char); a byte from 0x80 on that is a
      // character of its own is a bad byte, shown as the replacement character.
      single[b] = b < 0x80 ? static_cast<char32_t>(b) : kReplacementChar;
    } else if (name == nullptr) {
      single[b] = (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char32_t>(b);
    } else if (rule.length[b] > 1) {
      single[b] = kNoChar;  // a lead byte alone is no character
    } else {
      char c = static_cast<char>(b);
      single[b] = Convert(&c, 1);
    }
  }
  return true;
}

char32_t CodePageMap::Double(unsigned char lead, unsigned char trail) {
  auto& row = m_current->rows[lead];
  if (!row) {
    row = std::make_unique<std::array<char32_t, 256>>();
    for (int t = 0; t < 256; ++t) {
      char bytes[2] = {static_cast<char>(lead), static_cast<char>(t)};
      (*row)[t] = Convert(bytes, 2);
    }
  }
  return (*row)[trail];
}

char32_t CodePageMap::Convert(const char* bytes, size_t n) {
  iconv_t cd = m_current->iconv;
  if (cd == reinterpret_cast<iconv_t>(-1)) return kNoChar;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, bytes, n);
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // One sequence must become exactly one character, else it has none.
  if (r == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 4) return kNoChar;
  return static_cast<char32_t>(out[0]) | (static_cast<char32_t>(out[1]) << 8) |
         (static_cast<char32_t>(out[2]) << 16) | (static_cast<char32_t>(out[3]) << 24);
}

// ---------------------------------------------------------------------------------------

Face::~Face() {
  for (Candidate& c : candidates) FcCharSetDestroy(c.charset);
  if (m_cairo != nullptr) cairo_font_face_destroy(m_cairo);
  if (m_ft != nullptr) FT_Done_Face(m_ft);
}

void Face::ReadTables() {
  FaceTables& t = m_tables;
  t.unitsPerEm = m_ft->units_per_EM > 0 ? m_ft->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_ft, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(m_ft, FT_SFNT_HHEA));
  int hheaAscent = hhea ? hhea->Ascender : m_ft->ascender;
  int hheaDescent = hhea ? -hhea->Descender : -m_ft->descender;
  int lineGap = hhea ? hhea->Line_Gap : std::max(0, m_ft->height - (hheaAscent + hheaDescent));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    t.ascent = os2->usWinAscent;
    t.descent = os2->usWinDescent;
    t.externalGap = std::max(0, lineGap - ((t.ascent + t.descent) - (hheaAscent + hheaDescent)));
    t.avgCharWidth = std::max<int>(0, os2->xAvgCharWidth);
  } else {
    t.ascent = std::max(0, hheaAscent);
    t.descent = std::max(0, hheaDescent);
    t.externalGap = std::max(0, lineGap);
    t.avgCharWidth = 0;
  }
  if (t.ascent + t.descent <= 0) t.ascent = t.unitsPerEm;  // a broken font: one em tall
  t.maxAdvance = hhea ? hhea->advance_Width_Max : m_ft->max_advance_width;
  t.underlinePosition = m_ft->underline_position;
  t.underlineThickness = m_ft->underline_thickness;
  if (t.underlineThickness <= 0) t.underlineThickness = t.unitsPerEm / 14;
  if (t.underlinePosition == 0) t.underlinePosition = -t.descent / 2;
  m_fixedPitch = FT_IS_FIXED_WIDTH(m_ft);
  FT_Fixed missing = 0;
  if (FT_Get_Advance(m_ft, 0, FT_LOAD_NO_SCALE, &missing) == 0)
    m_missingAdvance = static_cast<int>(std::max<FT_Fixed>(0, missing));
}

int Face::Scaled(const GlyphInfo& g, int ppem) const {
  const int em = m_tables.unitsPerEm;
  return g.cells > 0 ? g.cells * ScaleRound(m_missingAdvance, ppem, em)
                     : ScaleRound(g.advance, ppem, em);
}

GlyphInfo Face::Lookup(char32_t c, bool wide, bool ink) {
  GlyphInfo g;
  g.character = c;
  g.glyph = (c == kNoChar) ? 0 : FT_Get_Char_Index(m_ft, c);
  g.draws = c == kNoChar || !IsControl(c);
  if (g.glyph == 0 && c != kNoChar && !IsControl(c)) {
    g.source = m_catalog->FallbackFor(*this, c);
    if (g.source != nullptr) g.glyph = FT_Get_Char_Index(g.source->m_ft, c);
  }
  FT_Face ft = g.source != nullptr ? g.source->m_ft : m_ft;
  // A fallback's units become this face's.
  const long to = m_tables.unitsPerEm;
  const long from = g.source != nullptr ? g.source->m_tables.unitsPerEm : to;
  FT_Fixed advance = 0;
  if (FT_Get_Advance(ft, g.glyph, FT_LOAD_NO_SCALE, &advance) == 0)
    g.advance = ScaleRound(std::max<FT_Fixed>(0, advance), to, from);
  if (ink) InkOf(g);
  // Cells: a wide character (a double-byte one, or an East Asian wide one in UTF-8) that no
  // font has is full width (two cells); in a fixed-pitch face a borrowed glyph takes one
  // cell, or two when wide.
  if (wide && g.glyph == 0) g.cells = 2;
  if (g.source != nullptr && m_fixedPitch) g.cells = wide ? 2 : 1;
  return g;
}

const InkBox& Face::InkOf(const GlyphInfo& g) {
  if (g.inkKnown) return g.ink;
  g.inkKnown = true;
  FT_Face ft = g.source != nullptr ? g.source->m_ft : m_ft;
  // A fallback's units become this face's.
  const long to = m_tables.unitsPerEm;
  const long from = g.source != nullptr ? g.source->m_tables.unitsPerEm : to;
  if (FT_Load_Glyph(ft, g.glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
      ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&ft->glyph->outline, &box);
    g.ink = {ScaleRound(box.xMin, to, from), ScaleRound(box.yMin, to, from),
             ScaleRound(box.xMax, to, from), ScaleRound(box.yMax, to, from), false};
  }
  return g.ink;
}

void Face::Rebuild(CodePageMap& map) {
  m_built = true;
  for (auto& t : m_byteTables) {
    if (t->codePage == map.codePage()) {
      m_bytes = t.get();
      return;
    }
  }
  m_byteTables.push_back(std::make_unique<ByteTables>());
  m_bytes = m_byteTables.back().get();
  m_bytes->codePage = map.codePage();
  for (int b = 0; b < 256; ++b)
    m_bytes->single[b] = Lookup(map.Single(static_cast<unsigned char>(b)), false);
}

const GlyphInfo& Face::Double(CodePageMap& map, unsigned char lead, unsigned char trail) {
  auto& row = m_bytes->rows[lead];
  if (!row) {
    row = std::make_unique<std::array<GlyphInfo, 256>>();
    for (int t = 0; t < 256; ++t)
      (*row)[t] = Lookup(map.Double(lead, static_cast<unsigned char>(t)), true);
  }
  return (*row)[trail];
}

GlyphInfo Face::DoubleAdvanceOnly(CodePageMap& map, unsigned char lead, unsigned char trail) {
  if (m_bytes->rows[lead]) return (*m_bytes->rows[lead])[trail];
  return Lookup(map.Double(lead, trail), true, false);
}

const GlyphInfo& Face::Char(char32_t c) {
  if (m_chars.empty()) m_chars.resize(kCodePointPages);
  auto& page = m_chars[c >> 8];
  if (!page) page = std::make_unique<CharPage>();
  // One character at a time, unlike the rows of double-byte characters: a whole page
  // would look for fallback fonts for characters never used.
  const size_t k = c & 0xFF;
  if (!page->known[k]) {
    page->glyphs[k] = Lookup(c, IsWideCharacter(c));
    page->known[k] = true;
  }
  return page->glyphs[k];
}

// ---------------------------------------------------------------------------------------

FontCatalog::FontCatalog(std::string defaultFace, int defaultPpem, const cairo_matrix_t& ctm,
                         std::vector<std::string> fallbackFamilies)
    : m_defaultFace(std::move(defaultFace)),
      m_defaultPpem(std::max(1, defaultPpem)),
      m_ctm(ctm),
      m_fallbackFamilies(std::move(fallbackFamilies)) {
  if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
  // Outlines as they are, at exactly the positions given: no hinting of shapes or metrics,
  // so that every sink draws the same thing.
  m_options = cairo_font_options_create();
  cairo_font_options_set_hint_style(m_options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(m_options, CAIRO_HINT_METRICS_OFF);
  m_map.Sync();
}

FontCatalog::~FontCatalog() {
  SaveFontAnswers();
  for (auto& f : m_fonts) {
    if (f->scaled != nullptr) cairo_scaled_font_destroy(f->scaled);
    for (auto& other : f->otherScaled) cairo_scaled_font_destroy(other.scaled);
  }
  m_fonts.clear();
  m_faces.clear();
  if (m_options != nullptr) cairo_font_options_destroy(m_options);
  if (m_library != nullptr) FT_Done_FreeType(m_library);
}

void FontCatalog::UseCtm(const cairo_matrix_t& ctm) {
  if (std::memcmp(&ctm, &m_ctm, sizeof ctm) == 0) return;
  m_ctm = ctm;
  for (auto& f : m_fonts) {
    if (f->scaled != nullptr) cairo_scaled_font_destroy(f->scaled);
    f->scaled = nullptr;
    for (auto& other : f->otherScaled) cairo_scaled_font_destroy(other.scaled);
    f->otherScaled.clear();
  }
}

void FontCatalog::Sync() {
  if (!m_map.Sync()) return;
  // By index: a rebuild may open fallback faces, which join the list (unbuilt).
  for (size_t i = 0; i < m_faces.size(); ++i)
    if (m_faces[i]->built()) m_faces[i]->Rebuild(m_map);
  for (auto& font : m_fonts) {
    for (auto& row : font->doubleAdvances) row.reset();
    if (font->face != nullptr)
      for (int b = 0; b < 256; ++b)
        font->advances[b] =
            font->face->Scaled(font->face->Single(static_cast<unsigned char>(b)), font->ppem);
  }
}

Face* FontCatalog::OpenFace(Font* font) {
  const FontSpec& spec = font->spec;
  bool* syntheticItalic = &font->syntheticItalic;
  *syntheticItalic = false;
  if (m_library == nullptr) return nullptr;
  std::string family(spec.face, strnlen(spec.face, sizeof spec.face));
  if (family.empty()) family = m_defaultFace;

  // fontconfig's answer, once per family, weight and slant: the default font and the text
  // font are mostly the same family, and matching is a good part of the start-up.
  const int weightAsked = FcWeightFromOpenType(std::clamp(spec.weight, 1, 1000));
  const Matched* known = nullptr;
  for (const Matched& m : m_matched)
    if (m.family == family && m.weightAsked == weightAsked && m.italic == spec.italic) known = &m;
  bool fromCache = false;
  if (known == nullptr) {
    FontAnswer a;
    if (!FindFontAnswer(family, weightAsked, spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, &a,
                        &fromCache))
      return nullptr;
    m_matched.push_back({family, weightAsked, spec.italic, std::move(a)});
    known = &m_matched.back();
  }
  font->familyAsked = known->answer.familyAsked;
  font->foundFamily = known->answer.foundFamily;
  const std::string path = known->answer.path;  // a copy: opening a face may match again
  const int index = known->answer.index, weight = known->answer.weight;
  const bool embolden = known->answer.embolden;
  if (path.empty()) return nullptr;

  // The usual configuration already marks a regular face matched for bold as to be
  // emboldened (and gives it the bold weight); a bare one leaves the weight as it is.
  bool syntheticBold = spec.weight >= 600 && (embolden || weight < FC_WEIGHT_DEMIBOLD);
  Face* face = OpenFile(path, index, syntheticBold);
  if (face == nullptr && fromCache) {
    // The fonts changed in a way the cache could not see: fontconfig is asked again.
    DropCachedFontAnswers();
    m_matched.pop_back();
    return OpenFace(font);
  }
  if (face == nullptr) return nullptr;
  if (!face->built()) face->Rebuild(m_map);
  // Slant from the face itself: the configuration may report a roman face as italic.
  *syntheticItalic = spec.italic && (face->ft()->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  return face;
}

Face* FontCatalog::OpenFile(const std::string& path, int index, bool syntheticBold) {
  for (auto& face : m_faces)
    if (face->file == path && face->index == index && face->syntheticBold == syntheticBold)
      return face.get();

  FT_Face ft = nullptr;
  if (FT_New_Face(m_library, path.c_str(), index, &ft) != 0) return nullptr;
  if (!FT_IS_SCALABLE(ft)) {
    FT_Done_Face(ft);
    return nullptr;
  }
  // cairo opens its own copy of the same file and index, so glyph ids agree; one cairo
  // face per file keeps the PDF at one embedded subset per face.
  FcPattern* cairoPattern = FcPatternCreate();
  FcPatternAddString(cairoPattern, FC_FILE, reinterpret_cast<const FcChar8*>(path.c_str()));
  FcPatternAddInteger(cairoPattern, FC_INDEX, index);
  if (syntheticBold) FcPatternAddBool(cairoPattern, FC_EMBOLDEN, FcTrue);
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_pattern(cairoPattern);
  FcPatternDestroy(cairoPattern);
  if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(ft);
    return nullptr;
  }
  auto face = std::make_unique<Face>(this, ft, cairoFace);
  face->file = path;
  face->index = index;
  face->syntheticBold = syntheticBold;
  face->ReadTables();
  m_faces.push_back(std::move(face));
  return m_faces.back().get();
}

void FontCatalog::ListCandidates(Face& face) {
  face.candidatesListed = true;
  LoadFontConfig();
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return;
  if (face.ft()->family_name != nullptr)
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(face.ft()->family_name));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Trimmed: only the fonts that add characters to those ranked before them.
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (set == nullptr) return;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
      continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
      continue;
    std::string path = reinterpret_cast<const char*>(file);
    if (path == face.file && index == face.index) continue;
    face.candidates.push_back({path, index, weight >= FC_WEIGHT_DEMIBOLD, FcCharSetCopy(charset)});
  }
  FcFontSetDestroy(set);
}

const Face::Candidate* FontCatalog::Named(const std::string& family, bool bold) {
  for (const auto& named : m_named)
    if (named->family == family && named->bold == bold)
      return named->found ? &named->candidate : nullptr;
  m_named.push_back(std::make_unique<NamedFace>());
  NamedFace& named = *m_named.back();
  named.family = family;
  named.bold = bold;
  FcPattern* match = MatchFamily(family, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
  if (match == nullptr) return nullptr;
  // Only the family itself: fontconfig's substitute for a family that is not installed is
  // no face of that family.
  const bool ofFamily = OfFamily(match, family);
  FcChar8* file = nullptr;
  FcCharSet* charset = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR;
  if (ofFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    named.candidate = {reinterpret_cast<const char*>(file), index, weight >= FC_WEIGHT_DEMIBOLD,
                       FcCharSetCopy(charset)};
    named.found = true;
  }
  FcPatternDestroy(match);
  return named.found ? &named.candidate : nullptr;
}

Face* FontCatalog::FallbackFor(Face& face, char32_t c) {
  if (!face.candidatesListed) ListCandidates(face);
  // Borrowed glyphs of a bold face are bold too: emboldened when their font is not.
  const bool bold = face.syntheticBold || (face.ft()->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  auto borrow = [&](const Face::Candidate& candidate) -> Face* {
    if (!FcCharSetHasChar(candidate.charset, c)) return nullptr;
    if (candidate.file == face.file && candidate.index == face.index) return nullptr;
    Face* fallback = OpenFile(candidate.file, candidate.index, bold && !candidate.bold);
    return fallback != nullptr && FT_Get_Char_Index(fallback->ft(), c) != 0 ? fallback : nullptr;
  };
  auto borrowNamed = [&](const std::string& family) -> Face* {
    const Face::Candidate* candidate = Named(family, bold);
    return candidate != nullptr ? borrow(*candidate) : nullptr;
  };
  for (const std::string& family : m_fallbackFamilies)
    if (Face* f = borrowNamed(family)) return f;
  for (const char* family : EastAsianFamilies(m_map.codePage()))
    if (Face* f = borrowNamed(family)) return f;
  for (const Face::Candidate& candidate : face.candidates)
    if (Face* f = borrow(candidate)) return f;
  return borrowNamed(kSymbolFamily);
}

cairo_scaled_font_t* FontCatalog::MakeScaled(Face& face, double width, int ppem, bool italic) {
  LoadFontConfig();  // cairo may ask fontconfig about the face
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, width, 0, italic ? -kObliqueShear * ppem : 0, ppem, 0, 0);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face.cairo(), &matrix, &m_ctm, m_options);
  if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(scaled);
    return nullptr;
  }
  return scaled;
}

cairo_scaled_font_t* FontCatalog::ScaledFor(Font& font, Face* source, double width) {
  if (source == nullptr && width == font.width) {
    if (font.scaled == nullptr && font.face != nullptr)
      font.scaled = MakeScaled(*font.face, width, font.ppem, font.syntheticItalic);
    return font.scaled;
  }
  for (const Font::OtherScaled& other : font.otherScaled)
    if (other.face == source && other.width == width) return other.scaled;
  Face* face = source != nullptr ? source : font.face;
  if (face == nullptr) return nullptr;
  cairo_scaled_font_t* scaled = MakeScaled(*face, width, font.ppem, font.syntheticItalic);
  if (scaled != nullptr) font.otherScaled.push_back({source, width, scaled});
  return scaled;
}

const GlyphInfo& FontCatalog::GlyphOf(Font& font, const unsigned char* bytes, int length) {
  Face& face = *font.face;
  if (length <= 1) return face.Single(bytes[0]);
  if (CurrentCharRule().utf8) return face.Char(DecodeUtf8(bytes, length));
  return face.Double(m_map, bytes[0], bytes[1]);
}

FontId FontCatalog::Realize(const FontSpec& spec, bool* ok) {
  Sync();
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    const FontSpec& s = m_fonts[i]->spec;
    if (std::strncmp(s.face, spec.face, sizeof s.face) == 0 && s.height == spec.height &&
        s.weight == spec.weight && s.italic == spec.italic) {
      *ok = m_fonts[i]->face != nullptr;
      return static_cast<FontId>(i);
    }
  }
  auto font = std::make_unique<Font>();
  font->spec = spec;
  font->spec.face[sizeof font->spec.face - 1] = '\0';
  font->face = OpenFace(font.get());
  Fill(*font);
  *ok = font->face != nullptr;
  m_fonts.push_back(std::move(font));
  return static_cast<FontId>(m_fonts.size() - 1);
}

void FontCatalog::Fill(Font& font) {
  // A font that could not be loaded measures as a plain one of its size and draws nothing.
  FaceTables standIn;
  standIn.ascent = standIn.unitsPerEm * 4 / 5;
  standIn.descent = standIn.unitsPerEm / 5;
  standIn.avgCharWidth = standIn.maxAdvance = standIn.unitsPerEm / 2;
  const FaceTables& t = font.face ? font.face->tables() : standIn;

  // Sizes are clamped to what a page can hold, so that no product below overflows.
  constexpr long kMaxPpem = 1 << 20;
  long height = font.spec.height;
  long ppem = height < 0 ? -height
              : height > 0
                  ? ScaleRound(std::min(height, kMaxPpem), t.unitsPerEm, t.ascent + t.descent)
                  : m_defaultPpem;
  font.ppem = static_cast<int>(std::clamp(ppem, 1L, kMaxPpem));
  const int p = font.ppem, em = t.unitsPerEm;

  FontMetrics& m = font.metrics;
  m.ascent = ScaleRound(t.ascent, p, em);
  m.descent = ScaleRound(t.descent, p, em);
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - p);
  m.externalLeading = ScaleRound(t.externalGap, p, em);
  m.maxCharWidth = ScaleRound(t.maxAdvance, p, em);
  m.weight = font.spec.weight;
  m.italic = font.spec.italic;
  font.underlineOffset = std::max(1, ScaleRound(-t.underlinePosition, p, em));
  font.underlineThickness = std::max(1, ScaleRound(t.underlineThickness, p, em));

  for (int b = 0; b < 256; ++b)
    font.advances[b] = font.face
                           ? font.face->Scaled(font.face->Single(static_cast<unsigned char>(b)), p)
                           : ScaleRound(t.avgCharWidth, p, em);
  m.aveCharWidth = t.avgCharWidth > 0 ? ScaleRound(t.avgCharWidth, p, em) : font.advances['x'];

  if (font.face != nullptr) {
    // A fixed-pitch face is drawn a hair narrower or wider (under half a unit per glyph)
    // so that its natural advance is the rounded one: the glyphs then sit where they are
    // drawn without a position correction per glyph in a PDF's text.
    double width = p;
    const GlyphInfo& x = font.face->Single('x');
    if (FT_IS_FIXED_WIDTH(font.face->ft()) && x.advance > 0 && font.advances['x'] > 0)
      width = static_cast<double>(font.advances['x']) * em / x.advance;
    font.width = width;
    // Its cairo scaled font is made when cairo first draws it (ScaledFor): our own PDF
    // writer never needs one.
  }
}

int FontCatalog::CharAdvance(Font& font, const unsigned char* bytes, int length) {
  if (!CurrentCharRule().utf8) return DoubleAdvance(font, bytes[0], bytes[1]);
  const char32_t c = DecodeUtf8(bytes, length);
  // A combining mark is drawn over the character before it (CairoDevice::DrawRun) and takes
  // no room, so "e" and "e" + U+0301 measure alike.
  if (IsCombiningMark(c)) return 0;
  if (font.face == nullptr) return (IsWideCharacter(c) ? 2 : 1) * font.metrics.aveCharWidth;
  if (font.charAdvances.empty()) font.charAdvances.resize(kCodePointPages);
  auto& page = font.charAdvances[c >> 8];
  if (!page) {
    page = std::make_unique<std::array<int, 256>>();
    page->fill(-1);
  }
  int& a = (*page)[c & 0xFF];
  if (a < 0) a = font.face->Scaled(font.face->Char(c), font.ppem);
  return a;
}

int FontCatalog::DoubleAdvance(Font& font, unsigned char lead, unsigned char trail) {
  if (font.face == nullptr) return 2 * font.metrics.aveCharWidth;
  auto& row = font.doubleAdvances[lead];
  if (!row) {
    row = std::make_unique<std::array<int, 256>>();
    for (int t = 0; t < 256; ++t)
      (*row)[t] = font.face->Scaled(font.face->Double(m_map, lead, static_cast<unsigned char>(t)),
                                    font.ppem);
  }
  return (*row)[trail];
}

void FontCatalog::DoubleAdvanceRow(Font& font, unsigned char lead, std::span<int, 256> advances) {
  std::fill(advances.begin(), advances.end(), 0);
  if (font.face == nullptr) {
    std::fill(advances.begin() + kLowestTrailByte, advances.end(), 2 * font.metrics.aveCharWidth);
    return;
  }
  auto& row = font.doubleAdvances[lead];
  if (!row) {
    row = std::make_unique<std::array<int, 256>>();
    for (int t = 0; t < 256; ++t)
      (*row)[t] = font.face->Scaled(
          font.face->DoubleAdvanceOnly(m_map, lead, static_cast<unsigned char>(t)), font.ppem);
  }
  std::copy(row->begin() + kLowestTrailByte, row->end(), advances.begin() + kLowestTrailByte);
}

}  // namespace tarvel::dev::cairo_impl
