// The cairo device's glyphs as PDF text operators.
#include "cairo/pdf_canvas.h"

#include <fcntl.h>
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/mbcs.h"

namespace tarvel::dev::cairo_impl {

namespace {

// Synthetic oblique: the shear of the glyphs, x per unit of height (as cairo's fonts).
constexpr double kObliqueShear = 0.2;
// Synthetic bold: outlines stroked as wide as FreeType widens them (an em / 24).
constexpr double kBoldStroke = 1.0 / 24;

}  // namespace

// Chooses the output and builds the writer on it. A descriptor from `openFile` stays the caller's
// (`owned` false), while one opened here from `path` is closed by the writer. The writer is made
// even when the descriptor is -1: it records the failure itself, and `*error` carries it out.
PdfCanvas::PdfCanvas(const CairoOptions& options, Status* error) {
  int fd = -1;
  bool owned = false;
  if (options.openFile) {
    fd = options.openFile(0);
  } else if (!options.path.empty()) {
    fd = open(options.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    owned = true;
  } else {
    // With neither a callback nor a path the descriptor stays -1, and the writer takes errno as
    // the reason. Clearing it keeps an old, unrelated error from being reported.
    errno = 0;
  }
  pdf::DocumentInfo info;
  info.title = options.title;
  info.creator = options.creator;
  info.creationDate = options.creationDate;
  m_writer = std::make_unique<pdf::Writer>(fd, owned, options.page.widthPt, options.page.heightPt,
                                           options.pdfThreads, std::move(info));
  m_finish = options.finishPdf;
  // Points per logical unit: a resolution of 600 gives 72 / 600 = 0.12.
  m_scale = 72.0 / options.resolution;
  m_pageHeight = options.page.heightPt;
  *error = m_writer->status();
}

PdfCanvas::~PdfCanvas() = default;

// A content stream starts from PDF's default graphics state, so what was tracked for the page
// before is forgotten; otherwise the first font or rendering operators could be left out here.
void PdfCanvas::BeginPage() {
  m_writer->BeginPage();
  m_out = &m_writer->content();
  m_inText = m_inArray = m_inString = m_placed = false;
  m_font = -1;
  m_bold = -1;
  // Logical units, y down, from the top left of the page.
  m_out->append("q ");
  // The matrix is [s 0 0 -s 0 H], which turns y downwards. With s = 0.12 and a page 792 points
  // high, logical (0, 0) lands at y = 792 and logical y = 600 at 792 - 72 = 720. The `q` before it
  // is matched by EndPage's `Q`.
  pdf::AppendNumber(m_out, m_scale, 6);
  m_out->append(" 0 0 ");
  pdf::AppendNumber(m_out, -m_scale, 6);
  m_out->append(" 0 ");
  pdf::AppendNumber(m_out, m_pageHeight, 6);
  m_out->append(" cm\n");
}

Status PdfCanvas::EndPage() {
  if (m_out == nullptr) return Status::kInvalidState;
  EndText();
  m_out->append("Q\n");
  // The buffer belongs to the writer's job and is handed to the compressor next. A null `m_out`
  // makes drawing calls between pages return without writing.
  m_out = nullptr;
  m_writer->EndPage();
  // `m_error` is never reset, so a face refused on one page is also reported by the later pages
  // and by Close.
  return m_error != Status::kOk ? m_error : m_writer->status();
}

Status PdfCanvas::Close() {
  const Status s = m_writer->Close(m_finish);
  return m_error != Status::kOk ? m_error : s;
}

// Closes the string before the array that holds it, and writes nothing when neither is open.
// `m_placed` and `m_pen` are kept: showing text moves PDF's own text position as well, so the next
// array can go on from the pen without a new Tm.
void PdfCanvas::EndArray() {
  if (m_inString) m_out->push_back(')');
  if (m_inArray) m_out->append("]TJ\n");
  m_inString = m_inArray = false;
}

// ET discards the text matrix, hence `m_placed` is cleared. The font and rendering mode belong to
// the graphics state and outlive ET, so `m_font` and `m_bold` stay.
void PdfCanvas::EndText() {
  EndArray();
  if (m_inText) m_out->append("ET\n");
  m_inText = false;
  m_placed = false;
}

// Sets the fill colour (rg) and the stroke colour (RG) alike, because emboldened glyphs are filled
// and stroked. Colour operators may stand inside a text object but not inside a TJ array, so
// closing the array is enough.
void PdfCanvas::SetColor(COLORREF color) {
  if (m_out == nullptr) return;
  EndArray();
  std::string rgb;
  pdf::AppendNumber(&rgb, GetRValue(color) / 255.0);
  rgb.push_back(' ');
  pdf::AppendNumber(&rgb, GetGValue(color) / 255.0);
  rgb.push_back(' ');
  pdf::AppendNumber(&rgb, GetBValue(color) / 255.0);
  m_out->append(rgb);
  m_out->append(" rg ");
  m_out->append(rgb);
  m_out->append(" RG\n");
}

// Finds a face's codes by the face's address: first the one used last, then a search, then a new
// entry. Entries are held by pointer, so `m_last` and the returned reference stay good when
// `m_faces` grows.
PdfCanvas::FaceCodes& PdfCanvas::CodesOf(Face& face) {
  if (m_last != nullptr && m_last->face == &face) return *m_last;
  for (auto& codes : m_faces) {
    if (codes->face == &face) {
      m_last = codes.get();
      return *m_last;
    }
  }
  FT_Face ft = face.ft();
  auto codes = std::make_unique<FaceCodes>();
  codes->face = &face;
  // The writer embeds TrueType outlines only: the codes of a face with CFF outlines would
  // have to be its CIDs. Such a face is refused rather than shown with wrong glyphs.
  const char* format = FT_Get_Font_Format(ft);
  if (format == nullptr || std::strcmp(format, "TrueType") != 0) {
    codes->supported = false;
    // The refusal is remembered too, so later glyphs of this face find it without testing the
    // format again.
    m_faces.push_back(std::move(codes));
    m_last = m_faces.back().get();
    return *m_last;
  }
  auto use = std::make_unique<pdf::FontUse>();
  use->file = face.file;
  use->index = face.index;
  // The bytes FreeType has mapped already (the face outlives the writer's Close), so that
  // the subset is made without reading the file a second time.
  if (ft->stream != nullptr && ft->stream->base != nullptr && ft->stream->size > 0) {
    use->data = ft->stream->base;
    use->size = ft->stream->size;
  }
  if (const char* name = FT_Get_Postscript_Name(ft)) use->postscriptName = name;
  use->unitsPerEm = face.tables().unitsPerEm;
  use->ascent = face.tables().ascent;
  use->descent = face.tables().descent;
  use->xMin = static_cast<int>(ft->bbox.xMin);
  use->yMin = static_cast<int>(ft->bbox.yMin);
  use->xMax = static_cast<int>(ft->bbox.xMax);
  use->yMax = static_cast<int>(ft->bbox.yMax);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // The OS/2 table has a capital height from version 2 on; for older or absent tables the ascent
  // stands in.
  use->capHeight = os2 != nullptr && os2->version >= 2 ? os2->sCapHeight : use->ascent;
  use->fixedPitch = FT_IS_FIXED_WIDTH(ft);
  use->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  use->bold = face.syntheticBold || (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  codes->resource = m_writer->AddFont(std::move(use));
  m_faces.push_back(std::move(codes));
  m_last = m_faces.back().get();
  return *m_last;
}

// Returns the glyph's two-byte code, giving one out at first use. 0 means "none yet" in the tables
// and "no code left" from Add, so it is never stored. U+0416 is looked up in page 0x04, slot 0x16;
// pages are made when a character first needs them. Glyphs without a usable character are searched
// by glyph index instead.
unsigned PdfCanvas::CodeOf(FaceCodes& codes, const PlacedGlyph& g, double width) {
  const bool known = g.ch != kNoChar && g.ch <= 0x10FFFF;
  uint16_t* slot = nullptr;
  if (known) {
    if (codes.byChar.empty()) codes.byChar.resize(kCodePointPages);
    auto& page = codes.byChar[g.ch >> 8];
    if (!page) {
      page = std::make_unique<std::array<uint16_t, 256>>();
      page->fill(0);
    }
    slot = &(*page)[g.ch & 0xFF];
    if (*slot != 0) return *slot;
  } else {
    for (const auto& [glyph, code] : codes.byGlyph)
      if (glyph == g.index) return code;
  }
  std::string text;
  // Control characters and glyphs without a character get the replacement character as their text,
  // so their codes still have an entry in the ToUnicode map.
  AppendUtf8(known && g.ch >= 0x20 ? g.ch : kReplacementChar, &text);
  const unsigned code = m_writer->font(codes.resource).Add(g.index, std::move(text), width);
  if (code == 0) return 0;  // the face has all the codes it can: shown as its missing glyph
  if (slot != nullptr)
    *slot = static_cast<uint16_t>(code);
  else
    codes.byGlyph.emplace_back(g.index, static_cast<uint16_t>(code));
  return code;
}

// Every code stands for one character, so glyphs need no text beside them (withText).
void PdfCanvas::Glyphs(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
                       bool) {
  // Shows glyphs from `source`, or from the font's own face when it is null. State operators are
  // written where they differ from what the stream has set, and each of them first closes the open
  // array, since operators cannot stand inside one.
  if (m_out == nullptr || glyphs.empty() || font.face == nullptr) return;
  Face& face = source != nullptr ? *source : *font.face;
  FaceCodes& codes = CodesOf(face);
  if (!codes.supported) {
    m_error = Status::kBadFont;
    return;
  }
  pdf::FontUse& use = m_writer->font(codes.resource);
  std::string& out = *m_out;
  if (!m_inText) {
    out.append("BT\n");
    m_inText = true;
  }
  // The font is selected at size 1 and the text matrix carries the real size, so a change of size
  // alone needs no new Tf.
  if (codes.resource != m_font) {
    EndArray();
    out.append("/F");
    pdf::AppendNumber(&out, codes.resource, 0);
    out.append(" 1 Tf\n");
    m_font = codes.resource;
  }
  const int bold = face.syntheticBold ? 1 : 0;
  // Mode 2 fills and strokes the outline. The line width is in logical units: a ppem of 48 gives
  // 48 / 24 = 2.
  if (bold != m_bold) {
    EndArray();
    if (bold) {
      out.append("2 Tr ");
      pdf::AppendNumber(&out, font.ppem * kBoldStroke, 2);
      out.append(" w\n");
    } else {
      out.append("0 Tr\n");
    }
    m_bold = bold;
  }
  // The text matrix is [a 0 c -d x y]. The minus sign sets glyphs upright again in the y-down
  // page. With a ppem of 50 and synthetic italic, c is 10: a point one em above the baseline is
  // drawn 50 units up and 10 to the right.
  const double a = width;
  const double d = font.ppem;
  const double c = font.syntheticItalic ? kObliqueShear * font.ppem : 0;
  const double unitsPerEm = font.face->tables().unitsPerEm;
  const double perThousand = a / 1000.0;
  for (const PlacedGlyph& g : glyphs) {
    // Widths are kept in thousandths of an em: 1024 units of a 2048-unit em give 500. The width is
    // read back after CodeOf, which may have added it to `use.widths`.
    const unsigned code = CodeOf(codes, g, g.units * 1000.0 / unitsPerEm);
    const double advance = use.widths[code];
    // A new Tm is needed when the position is unknown, the shape of the matrix changes or the
    // baseline moves. Horizontal gaps on the same line are left to the TJ numbers below.
    if (!m_placed || a != m_a || c != m_c || d != m_d || g.y != m_y) {
      EndArray();
      pdf::AppendNumber(&out, a, 4);
      out.append(" 0 ");
      pdf::AppendNumber(&out, c, 4);
      out.push_back(' ');
      pdf::AppendNumber(&out, -d, 4);
      out.push_back(' ');
      pdf::AppendNumber(&out, g.x, 3);
      out.push_back(' ');
      pdf::AppendNumber(&out, g.y, 3);
      out.append(" Tm\n");
      m_a = a;
      m_c = c;
      m_d = d;
      m_y = g.y;
      m_pen = g.x;
      m_placed = true;
    }
    if (!m_inArray) {
      out.push_back('[');
      m_inArray = true;
    }
    // TJ subtracts its number, in thousandths of the text size, from the position. With a = 20,
    // the pen at 100 and the glyph at 103, the number is -3000 / 20 = -150, which moves right by
    // 3. Differences up to 0.0005 are taken as rounding and do not split the string.
    if (std::fabs(g.x - m_pen) > 0.0005) {
      if (m_inString) out.push_back(')');
      m_inString = false;
      pdf::AppendNumber(&out, (m_pen - g.x) * 1000.0 / a, 3);
      m_pen = g.x;
    }
    if (!m_inString) {
      out.push_back('(');
      m_inString = true;
    }
    // Two bytes a code, as they are (the string's delimiters, backslash and CR escaped).
    char bytes[4];
    int n = 0;
    // Code 0x0028 becomes the bytes 00, backslash, 28. Either byte may need an escape, so four
    // bytes suffice. A raw CR would be read back as a line feed.
    for (const unsigned byte : {code >> 8, code & 0xFF}) {
      if (byte == '(' || byte == ')' || byte == '\\' || byte == '\r') bytes[n++] = '\\';
      bytes[n++] = byte == '\r' ? 'r' : static_cast<char>(byte);
    }
    out.append(bytes, static_cast<size_t>(n));
    // The pen moves by the same width that the font's /W array gives the reader; were they to
    // differ, the following glyphs would drift.
    m_pen += advance * perThousand;
  }
}

// Wraps the glyphs in a marked span whose ActualText replaces the text of their single codes when
// a reader copies or searches. The array is closed on both sides so that BDC and EMC do not land
// inside it.
void PdfCanvas::Cluster(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
                        std::string_view utf8) {
  if (m_out == nullptr || glyphs.empty()) return;
  EndArray();
  m_out->append("/Span<</ActualText");
  pdf::AppendTextString(m_out, utf8);
  m_out->append(">>BDC\n");
  Glyphs(font, source, width, glyphs, false);
  EndArray();
  m_out->append("EMC\n");
}

// Saves the state and clips to the rectangle; `W n` uses the path as a clip without painting it.
// Save and restore may not stand inside a text object, so the text ends first. The differences are
// taken as doubles, which cannot overflow as integers could.
void PdfCanvas::BeginClip(const RECT& clip) {
  if (m_out == nullptr) return;
  EndText();
  std::string& out = *m_out;
  out.append("q ");
  pdf::AppendNumber(&out, clip.left, 0);
  out.push_back(' ');
  pdf::AppendNumber(&out, clip.top, 0);
  out.push_back(' ');
  pdf::AppendNumber(&out, static_cast<double>(clip.right) - clip.left, 0);
  out.push_back(' ');
  pdf::AppendNumber(&out, static_cast<double>(clip.bottom) - clip.top, 0);
  out.append(" re W n\n");
}

// Must be paired with BeginClip, whose `q` this `Q` undoes. The font and mode from before the clip
// are in force again but were not recorded, so both are marked unknown and written anew by the
// next glyphs.
void PdfCanvas::EndClip() {
  if (m_out == nullptr) return;
  EndText();
  m_out->append("Q\n");
  // What was set inside is undone.
  m_font = -1;
  m_bold = -1;
}

// Path operators are not allowed in a text object, so it is ended first. The rectangle takes the
// fill colour last set by SetColor.
void PdfCanvas::Fill(double x, double y, double width, double height) {
  if (m_out == nullptr) return;
  EndText();
  std::string& out = *m_out;
  pdf::AppendNumber(&out, x, 3);
  out.push_back(' ');
  pdf::AppendNumber(&out, y, 3);
  out.push_back(' ');
  pdf::AppendNumber(&out, width, 3);
  out.push_back(' ');
  pdf::AppendNumber(&out, height, 3);
  out.append(" re f\n");
}

}  // namespace tarvel::dev::cairo_impl
