// The floor of the printing benchmark: draws the lines of the given POU sources straight
// through cairo_show_glyphs into one PDF, with no layout machinery at all. Same font, size, paper,
// margins and resolution as tarvel-print's defaults, a line number beside each source line and a
// header per page, so that the difference to tarvel-print is the module's and the GDI layer's
// share. Lines are cut where a listing cuts them (after the last blank, tab, full stop, colon or
// semicolon that fits; long words between characters), found by counting columns. Any plain POU
// file is read as the listing reads it (body between header and closing line, marker lines left
// out); protected files are not deciphered. Glyphs go to cairo one page per call (the least cairo
// work for the page), or with
// --per-line one line per call, as a straightforward program would.
// With --text-operators the same pages are written without cairo, by the least PDF writer
// that makes them: per page one stream of the operators tarvel-print's own writer uses (a
// Tm and a TJ of two-byte glyph codes per line, the header in the bold face), deflated at
// level 6 (zlib, or libdeflate with --libdeflate); both faces embedded whole (Identity-H,
// glyph ids as codes); an xref table. It is the floor of tarvel-print's own PDF writer.
// Usage: cairo_floor_bench [--per-line | --text-operators [--libdeflate]] OUT.pdf FILE...
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <libdeflate.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDpi = 600;
constexpr double kPoints = 9;

int Units(double mm) { return static_cast<int>(std::lround(mm / 25.4 * kDpi)); }

std::string FindFontFile(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
    file = reinterpret_cast<const char*>(path);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

bool StartsWith(const char* line, const char* keyword) {
  return strncmp(line, keyword, strlen(keyword)) == 0;
}

// The least PDF writer for these pages: objects appended to one buffer, their offsets kept.
class MinimalPdf {
 public:
  explicit MinimalPdf(bool libdeflate) {
    if (libdeflate) m_compressor = libdeflate_alloc_compressor(6);
    m_out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    m_offsets.push_back(0);
  }
  ~MinimalPdf() {
    if (m_compressor != nullptr) libdeflate_free_compressor(m_compressor);
  }
  int Reserve() {
    m_offsets.push_back(0);
    return static_cast<int>(m_offsets.size() - 1);
  }
  void Object(int n, const std::string& body) {
    m_offsets[n] = m_out.size();
    m_out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  }
  void Stream(int n, const std::string& dict, const std::string& data) {
    if (m_compressor != nullptr) {
      m_packed.resize(libdeflate_zlib_compress_bound(m_compressor, data.size()));
      m_packed.resize(libdeflate_zlib_compress(m_compressor, data.data(), data.size(),
                                               m_packed.data(), m_packed.size()));
    } else {
      uLongf size = compressBound(data.size());
      m_packed.resize(size);
      compress2(m_packed.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(),
                6);
      m_packed.resize(size);
    }
    m_offsets[n] = m_out.size();
    m_out += std::to_string(n) + " 0 obj\n<<" + dict + "/Length " +
             std::to_string(m_packed.size()) + "/Filter/FlateDecode>>\nstream\n";
    m_out.append(reinterpret_cast<const char*>(m_packed.data()), m_packed.size());
    m_out += "\nendstream\nendobj\n";
  }
  bool Finish(const char* path, int root) {
    const size_t xref = m_out.size();
    m_out += "xref\n0 " + std::to_string(m_offsets.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t i = 1; i < m_offsets.size(); ++i) {
      snprintf(line, sizeof line, "%010zu 00000 n \n", m_offsets[i]);
      m_out += line;
    }
    m_out += "trailer\n<</Size " + std::to_string(m_offsets.size()) + "/Root " +
             std::to_string(root) + " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = fwrite(m_out.data(), 1, m_out.size(), f) == m_out.size();
    return fclose(f) == 0 && ok;
  }

 private:
  libdeflate_compressor* m_compressor = nullptr;
  std::string m_out;
  std::vector<size_t> m_offsets;
  std::vector<unsigned char> m_packed;
};

std::string ReadAll(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return s;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// A number as the writer puts it: at most three decimals.
void Num(std::string* out, double v) {
  char b[32];
  int n = static_cast<int>(std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 3).ptr - b);
  while (n > 0 && b[n - 1] == '0') --n;
  if (n > 0 && b[n - 1] == '.') --n;
  out->append(b, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  const bool perLine = argc > 1 && strcmp(argv[1], "--per-line") == 0;
  if (perLine) {
    --argc;
    ++argv;
  }
  const bool ownOperators = argc > 1 && strcmp(argv[1], "--text-operators") == 0;
  if (ownOperators) {
    --argc;
    ++argv;
  }
  const bool libdeflate = ownOperators && argc > 1 && strcmp(argv[1], "--libdeflate") == 0;
  if (libdeflate) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    fprintf(stderr,
            "usage: cairo_floor_bench [--per-line | --text-operators [--libdeflate]] OUT.pdf "
            "FILE...\n");
    return 2;
  }
  FT_Library ft;
  FT_Init_FreeType(&ft);
  const std::string fontFile = FindFontFile("DejaVu Sans Mono");
  FT_Face face;
  if (fontFile.empty() || FT_New_Face(ft, fontFile.c_str(), 0, &face) != 0) {
    fprintf(stderr, "no font\n");
    return 1;
  }
  const int em = static_cast<int>(std::lround(kPoints * kDpi / 72));
  FT_Set_Pixel_Sizes(face, 0, em);
  FT_Load_Char(face, 'x', FT_LOAD_NO_HINTING);
  const double naturalAdvance = face->glyph->linearHoriAdvance / 65536.0;
  const int advance = static_cast<int>(std::lround(naturalAdvance));
  const int lineHeight = static_cast<int>((face->size->metrics.height + 32) >> 6);
  const int ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
  unsigned glyphOf[256];
  for (int b = 0; b < 256; ++b) glyphOf[b] = FT_Get_Char_Index(face, b < 32 ? ' ' : b);

  const int pageW = Units(210), pageH = Units(297);
  const int left = Units(20), right = pageW - Units(15), top = Units(15);
  const int bottom = pageH - Units(15);
  const int gutter = 5 * advance;
  const int columns = (right - left - gutter) / advance;

  cairo_surface_t* surface =
      cairo_pdf_surface_create(ownOperators ? "/dev/null" : argv[1], 595.28, 841.89);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
  // One scaled font, unhinted, set once: the cheapest way cairo offers to show glyphs.
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_font_options_t* fontOptions = cairo_font_options_create();
  cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_matrix_t fontMatrix, ctm;
  // A hair narrower or wider, so that the natural advance is the rounded one and the PDF's
  // text needs no position correction per glyph (as the cairo device draws fixed pitch).
  cairo_matrix_init_scale(&fontMatrix, em * advance / naturalAdvance, em);
  cairo_get_matrix(cr, &ctm);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(cface, &fontMatrix, &ctm, fontOptions);
  cairo_set_scaled_font(cr, scaled);
  cairo_set_source_rgb(cr, 0, 0, 0);

  int page = 0;
  int y = bottom;  // forces a new page at the first line
  // Our own operators: the page's stream, and the objects of the document.
  const std::string boldFile = FindFontFile("DejaVu Sans Mono:bold");
  MinimalPdf pdf(libdeflate);
  const int pagesObject = pdf.Reserve(), fontsObject = pdf.Reserve();
  std::vector<int> pageObjects;
  std::string content;
  bool headerFont = false;
  const double width = em * advance / naturalAdvance;
  auto endPage = [&]() {
    if (!ownOperators) {
      cairo_show_page(cr);
      return;
    }
    content += "ET\nQ\n";
    const int stream = pdf.Reserve(), object = pdf.Reserve();
    pdf.Stream(stream, "", content);
    pdf.Object(object, "<</Type/Page/Parent " + std::to_string(pagesObject) + " 0 R/Resources " +
                           std::to_string(fontsObject) +
                           " 0 R/MediaBox[0 0 595.28 841.89]/Contents " + std::to_string(stream) +
                           " 0 R>>");
    pageObjects.push_back(object);
    content.clear();
  };
  auto startPage = [&]() {
    if (!ownOperators) return;
    content += "q 0.12 0 0 -0.12 0 841.89 cm\n0 0 0 rg 0 0 0 RG\nBT\n";
    headerFont = false;
  };
  auto operators = [&](const char* s, int n, int x, bool bold) {
    if (bold != headerFont || content.back() == '\n') {
      content += bold ? "/F1 1 Tf\n" : "/F0 1 Tf\n";
      headerFont = bold;
    }
    Num(&content, width);
    content += " 0 0 ";
    Num(&content, -em);
    content += ' ';
    Num(&content, x);
    content += ' ';
    Num(&content, y + ascent);
    content += " Tm\n[(";
    int col = 0;
    for (int i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\t') {
        const int to = (col / 8 + 1) * 8;
        content += ")";
        Num(&content, -1000.0 * (to - col) * advance / width);
        content += "(";
        col = to;
        continue;
      }
      for (const unsigned byte : {glyphOf[c] >> 8, glyphOf[c] & 0xFF}) {
        if (byte == '(' || byte == ')' || byte == '\\') content += '\\';
        if (byte == '\r') {
          content += "\\r";
          continue;
        }
        content += static_cast<char>(byte);
      }
      ++col;
    }
    content += ")]TJ\n";
  };

  std::vector<cairo_glyph_t> glyphs;
  auto flush = [&]() {
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    glyphs.clear();
  };
  bool bold = false;  // the header's runs, in our own operators
  auto show = [&](const char* s, int n, int x) {
    if (ownOperators) {
      operators(s, n, x, bold);
      return;
    }
    int col = 0;
    for (int i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\t') {
        col = (col / 8 + 1) * 8;
        continue;
      }
      glyphs.push_back(
          {glyphOf[c], static_cast<double>(x + col * advance), static_cast<double>(y + ascent)});
      ++col;
    }
    if (perLine) flush();
  };
  auto nextLine = [&](const char* file) {
    y += lineHeight;
    if (y + lineHeight <= bottom) return;
    if (page > 0) {
      flush();
      endPage();
    }
    ++page;
    startPage();
    y = top;
    char header[64];
    snprintf(header, sizeof header, "Page %d", page);
    bold = true;
    show(file, static_cast<int>(strlen(file)), left);
    show(header, static_cast<int>(strlen(header)), right - 12 * advance);
    bold = false;
    y = top + 2 * lineHeight;
  };

  for (int f = 2; f < argc; ++f) {
    FILE* in = fopen(argv[f], "rb");
    if (in == nullptr) continue;
    int number = 0;
    // A blank line and a caption before every file but one at the top of a page.
    if (y != top + 2 * lineHeight && y + 3 * lineHeight < bottom) {
      nextLine(argv[f]);
      nextLine(argv[f]);
      show(argv[f], static_cast<int>(strlen(argv[f])), left);
    }
    // The body as the listing takes it from any plain POU file: from the line after the
    // header to the line before the closing keyword, without CRs and without the lines that
    // carry information markers; a file without a body prints one empty line.
    bool inBody = false;
    bool printed = false;
    char* buf = nullptr;
    size_t bufSize = 0;
    for (;;) {
      ssize_t got = getline(&buf, &bufSize, in);
      const bool atEnd = got < 0;
      if (atEnd && printed) break;
      size_t n = 0;  // the line's bytes without CR and LF, compacted in place
      if (!atEnd) {
        for (ssize_t i = 0; i < got; ++i)
          if (buf[i] != '\r' && buf[i] != '\n') buf[n++] = buf[i];
        buf[n] = '\0';
        if (!inBody) {
          inBody = StartsWith(buf, "PROGRAM ") || StartsWith(buf, "FUNCTION_BLOCK ") ||
                   StartsWith(buf, "FUNCTION ");
          continue;
        }
        if (StartsWith(buf, "END_PROGRAM") || StartsWith(buf, "END_FUNCTION_BLOCK") ||
            StartsWith(buf, "END_FUNCTION")) {
          if (printed) break;
          n = 0;  // an empty body: one empty line
        } else if (strstr(buf, "#info") != nullptr || strstr(buf, "#end_info") != nullptr) {
          continue;
        }
      }
      printed = true;
      ++number;
      char num[16];
      int len = snprintf(num, sizeof num, "%d", number);
      nextLine(argv[f]);
      show(num, len, left + gutter - (len + 2) * advance);
      // The printed lines of the listing, found by counting columns (fixed pitch): break
      // after the last delimiter that fits, or between characters in a word longer than a
      // line. No measuring, no strings: offsets into the line only.
      size_t start = 0;
      while (n > 0) {
        int col = 0;
        size_t end = start, lastBreak = 0;
        // As the listing measures: a piece fits when strictly narrower than the line, and a
        // whole line counts its CR LF.
        const int limit = columns - 1;
        while (end < n) {
          const int next = buf[end] == '\t' ? (col / 8 + 1) * 8 : col + 1;
          if (next > limit || (start == 0 && end + 1 == n && next + 2 > limit)) break;
          col = next;
          if (strchr(" \t.:;", buf[end]) != nullptr) lastBreak = end + 1;
          ++end;
        }
        if (end < n && lastBreak > start) end = lastBreak;
        if (end == start) end = start + 1;
        show(buf + start, static_cast<int>(end - start), left + gutter);
        start = end;
        if (start >= n) break;
        nextLine(argv[f]);
      }
      if (atEnd) break;
    }
    free(buf);
    fclose(in);
  }
  flush();
  endPage();
  bool ok = true;
  if (ownOperators) {
    // The faces whole, each a Type0 font of its glyph ids.
    std::string fonts = "<</Font<<";
    const std::string files[2] = {fontFile, boldFile};
    for (int f = 0; f < 2; ++f) {
      const int type0 = pdf.Reserve(), cid = pdf.Reserve(), desc = pdf.Reserve(),
                file = pdf.Reserve();
      pdf.Stream(file, "", ReadAll(files[f]));
      const std::string name = f == 0 ? "DejaVuSansMono" : "DejaVuSansMono-Bold";
      pdf.Object(desc, "<</Type/FontDescriptor/FontName/" + name +
                           "/Flags 5/FontBBox[-558 -375 718 1042]/ItalicAngle 0/Ascent 928"
                           "/Descent -236/CapHeight 729/StemV 80/FontFile2 " +
                           std::to_string(file) + " 0 R>>");
      pdf.Object(cid, "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                          "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                          "/FontDescriptor " +
                          std::to_string(desc) + " 0 R/DW 602/CIDToGIDMap/Identity>>");
      pdf.Object(type0, "<</Type/Font/Subtype/Type0/BaseFont/" + name +
                            "/Encoding/Identity-H/DescendantFonts[" + std::to_string(cid) +
                            " 0 R]>>");
      fonts += "/F" + std::to_string(f) + " " + std::to_string(type0) + " 0 R";
    }
    pdf.Object(fontsObject, fonts + ">>>>");
    std::string kids;
    for (int object : pageObjects) kids += std::to_string(object) + " 0 R ";
    pdf.Object(pagesObject, "<</Type/Pages/Count " + std::to_string(pageObjects.size()) + "/Kids[" +
                                kids + "]>>");
    const int catalog = pdf.Reserve();
    pdf.Object(catalog, "<</Type/Catalog/Pages " + std::to_string(pagesObject) + " 0 R>>");
    ok = pdf.Finish(argv[1], catalog);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  cairo_scaled_font_destroy(scaled);
  cairo_font_options_destroy(fontOptions);
  cairo_font_face_destroy(cface);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  printf("pages=%d\n", page);
  return ok ? 0 : 1;
}
