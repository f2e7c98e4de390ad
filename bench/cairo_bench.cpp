// Speed of real output: 100k lines of 80 characters drawn through the GDI layer onto the
// cairo device as a PDF of about 1,400 pages, against a floor that gives cairo the same
// glyphs directly. Prints lines per second, the share of the time that cairo itself
// takes, and the sizes of the PDFs.
//
//   cairo_bench [lines] [output folder] [rounds] [gdi]   (defaults: 100000, /tmp, 3)
//
// With "gdi" last, only the GDI road runs (for a profiler: perf record, then
// perf report --sort dso shows how much of it is cairo, zlib and pixman).
//
// Each round runs both, one after the other; the best time of each is kept, as the
// machine may be busy.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cairo_device.h"
#include "platform/gdi.h"

namespace {

constexpr int kLinesPerPage = 70;
constexpr int kColumns = 80;
constexpr int kDpi = 600;
constexpr int kPpem = 9 * kDpi / 72;  // 9 pt
constexpr int kLeft = 600, kTop = 400;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Lines of Structured Text, numbered, each exactly kColumns bytes.
std::vector<std::string> MakeLines(int count) {
  static const char* const kWords[] = {"IF",  "THEN",   "nCount", ":=",     "nCount",  "+",
                                       "1;",  "END_IF", "(*",     "counts", "pulses",  "*)",
                                       "VAR", "REAL",   "TRUE",   "AND",    "bEnable", "ELSE"};
  std::vector<std::string> lines(count);
  unsigned seed = 12345;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%6d  ", i + 1);
    std::string& line = lines[i];
    line = number;
    while (static_cast<int>(line.size()) < kColumns) {
      seed = seed * 1103515245u + 12345u;
      line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
      line += ' ';
    }
    line.resize(kColumns);
  }
  return lines;
}

struct Result {
  double seconds = 0;
  int pages = 0;
  long bytes = 0;
  bool ok = false;
};

// The whole road: a device context on the cairo device, DrawText per line as the folio
// drawing calls it (word break, tabs, no prefix).
Result ThroughGdi(const std::vector<std::string>& lines, const std::string& path) {
  Result r;
  auto start = std::chrono::steady_clock::now();
  tarvel::dev::CairoOptions options;
  options.path = path;
  options.resolution = kDpi;
  options.title = "cairo bench";
  options.creationDate = "2026-01-01T00:00:00";
  tarvel::dev::CairoDevice device(options);
  HDC hdc = tarvel::CreateDeviceContext(&device);
  CDC* dc = CDC::FromHandle(hdc);
  CFont font;
  font.CreatePointFont(90, "DejaVu Sans Mono", dc);
  CFont* old = dc->SelectObject(&font);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  const int right = kLeft + kColumns * tm.tmAveCharWidth + tm.tmAveCharWidth;
  for (size_t i = 0; i < lines.size();) {
    device.StartPage();
    int top = kTop;
    for (int n = 0; n < kLinesPerPage && i < lines.size(); ++n, ++i) {
      RECT rc = {kLeft, top, right, top + 100 * tm.tmHeight};
      top += dc->DrawText(lines[i].data(), kColumns, &rc, 0x850);
    }
    device.EndPage();
  }
  dc->SelectObject(old);
  tarvel::DeleteDeviceContext(hdc);
  r.pages = device.pageCount();
  r.ok = device.Close();
  r.seconds = Seconds(start);
  r.bytes = FileSize(path);
  return r;
}

// Measuring only: what layout costs per line (GetTextExtentPoint32A).
double MeasureOnly(const std::vector<std::string>& lines) {
  tarvel::dev::CairoOptions options;
  options.path = "/dev/null";
  tarvel::dev::CairoDevice device(options);
  HDC hdc = tarvel::CreateDeviceContext(&device);
  CDC* dc = CDC::FromHandle(hdc);
  CFont font;
  font.CreatePointFont(90, "DejaVu Sans Mono", dc);
  CFont* old = dc->SelectObject(&font);
  auto start = std::chrono::steady_clock::now();
  long sum = 0;
  for (const std::string& line : lines) sum += dc->GetTextExtent(line.data(), kColumns).cx;
  double seconds = Seconds(start);
  if (sum == 42) std::puts("");  // keeps the loop
  dc->SelectObject(old);
  tarvel::DeleteDeviceContext(hdc);
  return seconds;
}

// The floor: cairo alone, given the same glyphs at the same places in the same font, a page
// of them per call.
Result CairoFloor(const std::vector<std::string>& lines, const std::string& path) {
  Result r;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* file = nullptr;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  if (FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) return r;
  unsigned glyphOf[256];
  for (int c = 0; c < 256; ++c) glyphOf[c] = FT_Get_Char_Index(face, c);
  FT_Fixed units = 0;
  FT_Get_Advance(face, glyphOf['x'], FT_LOAD_NO_SCALE, &units);
  const long advance = std::lround(static_cast<double>(units) * kPpem / face->units_per_EM);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const long ascent =
      std::lround(static_cast<double>(os2->usWinAscent) * kPpem / face->units_per_EM);
  const long lineHeight =
      ascent + std::lround(static_cast<double>(os2->usWinDescent) * kPpem / face->units_per_EM);
  FcPattern* cairoPattern = FcPatternCreate();
  FcPatternAddString(cairoPattern, FC_FILE, file);
  FcPatternAddInteger(cairoPattern, FC_INDEX, 0);

  auto start = std::chrono::steady_clock::now();
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.2756, 841.8898);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00");
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_pattern(cairoPattern);
  cairo_matrix_t matrix, ctm;
  cairo_matrix_init(&matrix, static_cast<double>(advance) * face->units_per_EM / units, 0, 0, kPpem,
                    0, 0);
  cairo_get_matrix(cr, &ctm);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(fontFace, &matrix, &ctm, fo);
  cairo_set_scaled_font(cr, scaled);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // A page per call, as the device shows the glyphs of a page's runs that need no clip: the
  // least cairo work for the page, so that cairo's share is never overstated.
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(static_cast<size_t>(kColumns) * kLinesPerPage);
  for (size_t i = 0; i < lines.size();) {
    long top = kTop;
    glyphs.clear();
    for (int n = 0; n < kLinesPerPage && i < lines.size(); ++n, ++i) {
      for (int k = 0; k < kColumns; ++k)
        glyphs.push_back({glyphOf[static_cast<unsigned char>(lines[i][k])],
                          static_cast<double>(kLeft + k * advance),
                          static_cast<double>(top + ascent)});
      top += lineHeight;
    }
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_show_page(cr);
    ++r.pages;
  }
  cairo_scaled_font_destroy(scaled);
  cairo_font_face_destroy(fontFace);
  cairo_font_options_destroy(fo);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  r.ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  r.seconds = Seconds(start);
  r.bytes = FileSize(path);
  FcPatternDestroy(cairoPattern);
  FcPatternDestroy(match);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  std::vector<std::string> lines = MakeLines(count);

  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (argc > 4 && std::string(argv[4]) == "gdi") {
    Result g = ThroughGdi(lines, folder + "/cairo_bench_gdi.pdf");
    std::printf("through GDI + cairo device: %.3f s, %.0f lines/s, %d pages\n", g.seconds,
                count / g.seconds, g.pages);
    return g.ok ? 0 : 1;
  }
  Result gdi, floor;
  double measure = 1e9;
  for (int round = 0; round < rounds; ++round) {
    Result g = ThroughGdi(lines, folder + "/cairo_bench_gdi.pdf");
    Result f = CairoFloor(lines, folder + "/cairo_bench_floor.pdf");
    if (round == 0 || g.seconds < gdi.seconds) gdi = g;
    if (round == 0 || f.seconds < floor.seconds) floor = f;
    measure = std::min(measure, MeasureOnly(lines));
  }

  std::printf("lines %d x %d columns, %d pages\n", count, kColumns, gdi.pages);
  std::printf("through GDI + cairo device: %.3f s, %.0f lines/s, PDF %.2f MB (%.0f bytes/page)%s\n",
              gdi.seconds, count / gdi.seconds, gdi.bytes / 1e6,
              static_cast<double>(gdi.bytes) / std::max(1, gdi.pages), gdi.ok ? "" : "  FAILED");
  std::printf("cairo alone (floor):        %.3f s, %.0f lines/s, PDF %.2f MB%s\n", floor.seconds,
              count / floor.seconds, floor.bytes / 1e6, floor.ok ? "" : "  FAILED");
  std::printf("share of the time inside cairo: %.0f%% (ours: %.0f%%, %.2f us per line)\n",
              100.0 * floor.seconds / gdi.seconds, 100.0 * (1 - floor.seconds / gdi.seconds),
              1e6 * (gdi.seconds - floor.seconds) / count);
  std::printf("measuring only (GetTextExtentPoint32A): %.1f ns per line\n", 1e9 * measure / count);
  return gdi.ok && floor.ok ? 0 : 1;
}
