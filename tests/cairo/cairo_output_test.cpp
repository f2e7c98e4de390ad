// What the cairo device writes: PDF text and metadata, PNG pixels, SVG files, and the
// errors it reports.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <utility>
#include <vector>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoOptions;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontMetrics;
using tarvel::dev::FontSpec;
using tarvel::dev::Status;
using tarvel::dev::TextRun;
using tarvel::testing::DrawMeasured;
using tarvel::testing::Image;
using tarvel::testing::MeasuredRun;
using tarvel::testing::SmallPage;

// The size is negated because a negative height asks for an em; ppem is then the exact em in
// units, whatever the cell height turns out to be.
FontSpec Em(int ppem, const char* face = "") {
  FontSpec spec;
  snprintf(spec.face, sizeof spec.face, "%s", face);
  spec.height = -ppem;
  return spec;
}

// The right and bottom edges are outside, as usual for a RECT, so two rectangles that touch never
// both claim a pixel.
bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(CairoPdf, TextIsThereInOrderOnItsPages) {
  tarvel::testing::TempDir dir;
  CairoOptions options = SmallPage(CairoSink::kPdf, dir.File("listing.pdf"));
  CairoDevice device(options);
  FontId font = device.RealizeFont(Em(20));
  FontMetrics m = device.GetMetrics(font);
  const char* pages[2][3] = {{"PROGRAM Main", "  x := x + 1;", "END_PROGRAM"},
                             {"FUNCTION_BLOCK Counter", "  n : INT;", "END_FUNCTION_BLOCK"}};
  for (auto& lines : pages) {
    device.StartPage();
    int y = 30;
    for (const char* line : lines) {
      MeasuredRun run = tarvel::testing::Measure(device, font, line);
      DrawMeasured(device, font, run, 30, y, {30, y, 550, y + m.height});
      // Lines step by the cell height and the external leading, while the clip of each line is
      // only the cell, so a line cannot draw into the next one.
      y += m.height + m.externalLeading;
    }
    device.EndPage();
  }
  ASSERT_TRUE(device.Close()) << StatusText(device.status());
  EXPECT_EQ(device.pageCount(), 2);

  int status = 0;
  std::string text =
      tarvel::testing::RunCommand("pdftotext -layout '" + options.path + "' -", &status);
  ASSERT_EQ(status, 0);
  // Carried over from the first page to the second, so the search also proves that the pages come
  // in order.
  size_t at = 0;
  for (auto& lines : pages)
    for (const char* line : lines) {
      SCOPED_TRACE(line);
      size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << text;
      at = found + strlen(line);
    }
  EXPECT_NE(text.find('\f'), std::string::npos) << "two pages";

  std::string info = tarvel::testing::RunCommand("pdfinfo '" + options.path + "'", &status);
  EXPECT_NE(info.find("Test listing"), std::string::npos) << info;
  EXPECT_NE(info.find("2026"), std::string::npos) << info;
  size_t pagesAt = info.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info;
  // The 6 skips "Pages:", and atoi passes over the blanks before the number.
  EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), 2) << info;
}

TEST(CairoPdf, EachFaceIsEmbeddedOnceAsSubset) {
  tarvel::testing::TempDir dir;
  CairoOptions options = SmallPage(CairoSink::kPdf, dir.File("fonts.pdf"));
  CairoDevice device(options);
  FontId small = device.RealizeFont(Em(15));
  FontId large = device.RealizeFont(Em(30));
  for (int page = 0; page < 5; ++page) {
    device.StartPage();
    for (FontId font : {small, large}) {
      MeasuredRun run = tarvel::testing::Measure(device, font, "VAR x : INT; END_VAR");
      // The font id serves as a row number here, so the two sizes are drawn at different heights.
      DrawMeasured(device, font, run, 20, 20 + 40 * font, {0, 0, 600, 350});
    }
    device.EndPage();
  }
  ASSERT_TRUE(device.Close());
  int status = 0;
  std::string fonts = tarvel::testing::RunCommand("pdffonts '" + options.path + "'", &status);
  ASSERT_EQ(status, 0);
  // Header, rule, then one line per embedded font.
  size_t lines = std::count(fonts.begin(), fonts.end(), '\n');
  // Two sizes of one face on five pages still have to share a single font, so one line follows the
  // header and the rule. A font embedded for each size or for each page would add lines.
  EXPECT_EQ(lines, 3u) << fonts;
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes"), std::string::npos) << "embedded, subset:\n" << fonts;
}

TEST(CairoPng, InkLiesOnlyInsideTheRectanglesDrawnIntoInBlack) {
  tarvel::testing::TempDir dir;
  CairoOptions options = SmallPage(CairoSink::kPng, dir.File("ink.png"));
  CairoDevice device(options);
  FontId font = device.RealizeFont(Em(24));
  FontMetrics m = device.GetMetrics(font);
  device.StartPage();
  // One line that fits its rectangle, one much wider than its rectangle (clipped on the
  // right), one that starts above its rectangle (clipped at the top), and an underline.
  struct Row {
    const char* text;
    int x, y;
    RECT rect;
    bool underline;
  } rows[] = {
      {"IF a THEN b := 1; END_IF", 20, 20, {20, 20, 500, 20 + m.height}, false},
      {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 20, 80, {20, 80, 200, 80 + m.height}, false},
      {"gjpqy|", 300, 140, {300, 150, 500, 140 + m.height}, false},
      {"Underlined", 20, 220, {20, 220, 400, 220 + m.height + 10}, true},
  };
  for (const Row& row : rows)
    DrawMeasured(device, font, tarvel::testing::Measure(device, font, row.text), row.x, row.y,
                 row.rect, 0, row.underline);
  device.EndPage();
  ASSERT_TRUE(device.Close()) << StatusText(device.status());

  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
  SIZE page = device.GetPageSize();
  EXPECT_EQ(image.width, page.cx) << "one pixel per unit";
  int inkPixels = 0, blackPixels = 0;
  int inkPerRow[4] = {};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!image.IsInk(x, y)) continue;
      ++inkPixels;
      unsigned p = image.At(x, y);
      // A pixel is 0xRRGGBB. The edges of glyphs are blended with the white paper, so greys are
      // expected, but the three channels must agree.
      ASSERT_TRUE((p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == (p >> 16)) << "grey, not colour";
      if (p == 0) ++blackPixels;
      bool inside = false;
      for (int i = 0; i < 4; ++i)
        if (Inside(rows[i].rect, x, y)) {
          inside = true;
          ++inkPerRow[i];
        }
      ASSERT_TRUE(inside) << "ink outside every rectangle at " << x << "," << y;
    }
  // Blended edges alone would never reach pure black; at least a tenth of the inked pixels has to
  // be covered in full.
  EXPECT_GT(blackPixels, inkPixels / 10) << "text drawn in black";
  for (int i = 0; i < 4; ++i) EXPECT_GT(inkPerRow[i], 50) << rows[i].text;
  // The clipped wide line reaches its rectangle's right edge.
  bool inkAtEdge = false;
  for (int y = rows[1].rect.top; y < rows[1].rect.bottom; ++y)
    inkAtEdge |= image.IsInk(rows[1].rect.right - 1, y);
  EXPECT_TRUE(inkAtEdge);
  // The underline: a row below the baseline inked across the whole run, and only there.
  const int underlinedWidth = tarvel::testing::Measure(device, font, rows[3].text).width;
  const int baseline = rows[3].y + m.ascent;
  int fullRows = 0;
  // Only rows from the baseline down are searched. Descenders leave gaps between the letters, so a
  // row inked across the full width can only be the underline.
  for (int y = baseline; y < baseline + m.descent; ++y) {
    int inked = 0;
    for (int x = rows[3].x; x < rows[3].x + underlinedWidth; ++x) inked += image.IsInk(x, y);
    if (inked == underlinedWidth) {
      ++fullRows;
      // The probe leaves out the first pixel after the run, which may be partly covered, and looks
      // at the next one.
      EXPECT_FALSE(image.IsInk(rows[3].x + underlinedWidth + 1, y)) << "ends with the run";
    }
  }
  EXPECT_GE(fullRows, 1);
}

TEST(CairoPng, GlyphsSitAtTheAdvancesOfTheRun) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPng, dir.File("advances.png")));
  FontId font = device.RealizeFont(Em(24));
  FontMetrics m = device.GetMetrics(font);
  // "||" measured, then drawn with the second bar moved 40 units to the right.
  MeasuredRun run = tarvel::testing::Measure(device, font, "||");
  // Widening the measured advance shows that the device places glyphs by the run's advances and
  // not by the font's own.
  run.advances[0] += 40;
  device.StartPage();
  DrawMeasured(device, font, run, 50, 20, {0, 0, 600, 300});
  device.EndPage();
  ASSERT_TRUE(device.Close());
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
  std::vector<int> columns;
  // A third of the ascent above the baseline: with an ascent of 24 the row is 20 + 24 - 8 = 36,
  // while the baseline is at 44.
  const int y = 20 + m.ascent - m.ascent / 3;  // through the bars
  for (int x = 1; x < image.width; ++x)
    if (image.IsInk(x, y) && !image.IsInk(x - 1, y)) columns.push_back(x);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_NEAR(columns[1] - columns[0], run.advances[0], 1);
}

TEST(CairoPng, ColourOfTheRunIsUsed) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPng, dir.File("colour.png")));
  FontId font = device.RealizeFont(Em(40));
  device.StartPage();
  DrawMeasured(device, font, tarvel::testing::Measure(device, font, "MMMM"), 20, 20,
               {0, 0, 600, 300}, RGB(255, 0, 0));
  device.EndPage();
  ASSERT_TRUE(device.Close());
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
  int red = 0;
  // RGB puts red in the lowest byte, the image has it in the highest. Red here proves that the
  // device swaps the order; a value passed straight on would come out blue. Blended edge pixels
  // are not counted.
  for (unsigned p : image.pixels) red += p == 0xFF0000;
  EXPECT_GT(red, 100);
}

TEST(CairoSvg, OneFilePerPage) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kSvg, dir.File("pages.svg")));
  FontId font = device.RealizeFont(Em(20));
  for (int page = 0; page < 3; ++page) {
    device.StartPage();
    DrawMeasured(device, font, tarvel::testing::Measure(device, font, "Page"), 10, 10,
                 {0, 0, 500, 300});
    device.EndPage();
  }
  ASSERT_TRUE(device.Close());
  EXPECT_EQ(device.PagePath(2), dir.File("pages-0002.svg"));
  for (int page = 1; page <= 3; ++page) {
    std::string svg = tarvel::testing::ReadFileBytes(device.PagePath(page));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << page;
    EXPECT_NE(svg.find("glyph"), std::string::npos) << page;
    // White paper first: a viewer's own background does not show through.
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\""), std::string::npos) << page;
    // SVG paints in document order, so the white fill has to come before the first use of a glyph,
    // or it would cover the text.
    EXPECT_LT(svg.find("fill:rgb(100%,100%,100%)"), svg.find("href=\"#glyph")) << page;
  }
  // Three pages make three files; neither the last EndPage nor Close may start another.
  EXPECT_FALSE(std::filesystem::exists(dir.File("pages-0004.svg")));
}

// Files opened by the caller: the device writes into the descriptors and leaves them open;
// a write that fails keeps its errno.
TEST(CairoSinks, CallersFilesAndTheReasonOfAFailedWrite) {
  struct Row {
    const char* what;
    CairoSink sink;
    const char* magic;
  } rows[] = {{"pdf", CairoSink::kPdf, "%PDF-"},
              {"png", CairoSink::kPng, "\x89PNG"},
              {"svg", CairoSink::kSvg, "<?xml"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tarvel::testing::TempDir dir;
    // Records each call of the callback, which shows how often the device asks for a file and with
    // which page number.
    std::vector<std::pair<int, int>> opened;  // page, descriptor
    CairoOptions options = SmallPage(row.sink, dir.File("out"));
    options.openFile = [&](int page) {
      int fd = open(dir.File("file-" + std::to_string(page)).c_str(), O_WRONLY | O_CREAT, 0600);
      opened.push_back({page, fd});
      return fd;
    };
    {
      CairoDevice device(options);
      device.StartPage();
      device.EndPage();
      ASSERT_TRUE(device.Close());
      EXPECT_EQ(device.osError(), 0);
    }
    ASSERT_EQ(opened.size(), 1u);
    // A PDF is one file for all its pages and is requested as page 0; the other sinks ask once for
    // each page, counting from 1.
    EXPECT_EQ(opened[0].first, row.sink == CairoSink::kPdf ? 0 : 1);
    // F_GETFD fails with -1 on a closed descriptor, which makes it a plain test of whether the
    // number is still open.
    EXPECT_NE(fcntl(opened[0].second, F_GETFD), -1) << "the caller's descriptor stays open";
    close(opened[0].second);
    EXPECT_TRUE(tarvel::testing::ReadFileBytes(dir.File("file-" + std::to_string(opened[0].first)))
                    .starts_with(row.magic));

    // This descriptor opens without trouble, but writing to it gives ENOSPC. That separates a
    // failed write from a failed open, and the reason must survive until osError is asked after
    // Close.
    options.openFile = [](int) { return open("/dev/full", O_WRONLY | O_CLOEXEC); };
    CairoDevice full(options);
    full.StartPage();
    full.EndPage();
    EXPECT_FALSE(full.Close());
    EXPECT_EQ(full.status(), Status::kWriteError);
    EXPECT_EQ(full.osError(), ENOSPC);
  }
}

TEST(CairoSinks, PageFileNames) {
  // The number has at least four digits and grows when it needs more, as 12345 shows. It goes
  // before the extension, but a dot in a directory name or at the start of the file name does not
  // begin one.
  struct Row {
    const char* path;
    int page;
    const char* expected;
  } rows[] = {{"out/listing.png", 1, "out/listing-0001.png"},
              {"listing.svg", 12345, "listing-12345.svg"},
              {"dir.d/listing", 2, "dir.d/listing-0002"},
              {"dir/.hidden", 3, "dir/.hidden-0003"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // No page is started and the sink stays kPng even for the .svg name, so the result depends on
    // the path and the page number alone.
    CairoOptions options;
    options.sink = CairoSink::kPng;
    options.path = row.path;
    CairoDevice device(options);
    EXPECT_EQ(device.PagePath(row.page), row.expected);
  }
}

TEST(CairoErrors, UnwritableOutputIsReportedNotThrown) {
  tarvel::testing::TempDir dir;
  // The parent directories do not exist, so no sink can create its file there.
  const std::string missing = dir.File("no/such/dir/out");
  struct Row {
    const char* what;
    CairoSink sink;
    std::string path;
  } rows[] = {{"pdf", CairoSink::kPdf, missing + ".pdf"},
              {"png", CairoSink::kPng, missing + ".png"},
              {"svg", CairoSink::kSvg, missing + ".svg"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The calls go on as if nothing had happened: after a failure the device must accept fonts,
    // pages and runs without crashing, and the failed result shows at Close.
    CairoDevice device(SmallPage(row.sink, row.path));
    FontId font = device.RealizeFont(Em(20));
    device.StartPage();
    DrawMeasured(device, font, tarvel::testing::Measure(device, font, "x"), 10, 10,
                 {0, 0, 100, 100});
    device.EndPage();
    EXPECT_FALSE(device.Close());
    EXPECT_EQ(device.status(), Status::kWriteError);
  }
}

TEST(CairoErrors, PageCallsOutOfOrderAreReported) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPdf, dir.File("order.pdf")));
  FontId font = device.RealizeFont(Em(20));
  DrawMeasured(device, font, tarvel::testing::Measure(device, font, "x"), 10, 10, {0, 0, 100, 100});
  EXPECT_EQ(device.status(), Status::kInvalidState) << "drawing outside a page";
}

TEST(CairoErrors, FirstErrorSticks) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPng, dir.File("no/dir/sticky.png")));
  device.StartPage();
  device.EndPage();
  // Already known after EndPage, without Close, since a PNG page is written when it ends.
  EXPECT_EQ(device.status(), Status::kWriteError);
  // Alone, this call would report kInvalidState; the write error must stay, because it is the
  // cause a host needs to see.
  device.EndPage();  // out of order, after the first error
  EXPECT_EQ(device.status(), Status::kWriteError);
}

TEST(CairoErrors, BadOptionsAreReported) {
  tarvel::testing::TempDir dir;
  CairoOptions options = SmallPage(CairoSink::kPdf, dir.File("bad.pdf"));
  options.resolution = 0;
  CairoDevice device(options);
  EXPECT_NE(device.status(), Status::kOk);
  // Callers divide by the resolution and scale with it, so the device falls back to 600 instead of
  // keeping the 0 it was given.
  EXPECT_EQ(device.GetResolution(), 600) << "a usable resolution all the same";

  for (CairoSink sink : {CairoSink::kPdf, CairoSink::kPng, CairoSink::kSvg}) {
    SCOPED_TRACE(static_cast<int>(sink));
    CairoDevice unnamed(SmallPage(sink, ""));
    // Checked before any page is started, so the constructor itself has to report it. The page
    // calls that follow must still be harmless.
    EXPECT_EQ(unnamed.status(), Status::kWriteError) << "no output name";
    unnamed.StartPage();
    unnamed.EndPage();
    EXPECT_FALSE(unnamed.Close());
  }
  EXPECT_FALSE(std::filesystem::exists("-0001.png"));
  EXPECT_FALSE(std::filesystem::exists("-0001.svg"));
}

}  // namespace

namespace {

TEST(CairoErrors, DegenerateRunsDrawNothingAndNeverFail) {
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPng, dir.File("degenerate.png")));
  FontId font = device.RealizeFont(Em(30));
  // One advance for each byte of the longest row, which has five, so the rows that pass this array
  // never read beyond it.
  const int advances[5] = {10, 10, 10, 10, 10};
  struct Row {
    const char* what;
    const char* bytes;
    int length;
    const int* advances;
    RECT clip;
  } rows[] = {{"null bytes", nullptr, 3, advances, {0, 0, 500, 300}},
              {"no length", "abc", 0, advances, {0, 0, 500, 300}},
              {"negative length", "abc", -5, advances, {0, 0, 500, 300}},
              {"null advances", "abc", 3, nullptr, {0, 0, 500, 300}},
              {"empty clip", "abc", 3, advances, {100, 100, 100, 200}},
              {"inverted clip", "abc", 3, advances, {300, 200, 100, 100}},
              {"blanks and controls only", " \t\r\n\x7F", 5, advances, {0, 0, 500, 300}}};
  device.StartPage();
  for (const Row& row : rows) {
    // The run is filled in by hand because Measure supplies matching bytes and advances, and these
    // rows need combinations it would not produce.
    TextRun run;
    run.font = font;
    run.x = 20;
    run.y = 20;
    run.bytes = row.bytes;
    run.length = row.length;
    run.advances = row.advances;
    run.clip = row.clip;
    device.DrawRun(run);
  }
  device.EndPage();
  // Close must succeed as well: a run that cannot be drawn is skipped and leaves no error in the
  // status.
  ASSERT_TRUE(device.Close()) << StatusText(device.status());
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
  for (unsigned p : image.pixels) ASSERT_EQ(p, 0xFFFFFFu) << "a blank page";
}

TEST(CairoPng, SynthesisedStylesStayInsideTheirRectangles) {
  // Droid Sans Fallback has one style only: bold and italic are synthesised. It has no
  // Latin letters; the run is Japanese, in code page 932.
  if (tarvel::testing::FontFile("Droid Sans Fallback").find("Droid") == std::string::npos)
    GTEST_SKIP() << "Droid Sans Fallback is not installed (scripts/setup.sh installs it)";
  ASSERT_EQ(_setmbcp(932), 0);
  // This test has no fixture whose TearDown could reset the code page. The destructor does it on
  // every way out, including a fatal assertion.
  struct Restore {
    ~Restore() { _setmbcp(1252); }
  } restore;
  tarvel::testing::TempDir dir;
  CairoDevice device(SmallPage(CairoSink::kPng, dir.File("styles.png")));
  struct Row {
    const char* what;
    int weight;
    bool italic;
    int ink = 0;
  } rows[] = {{"regular", 400, false}, {"bold", 700, false}, {"italic", 400, true}};
  device.StartPage();
  std::vector<RECT> rects;
  int top = 10;
  // By reference, since the ink counted after drawing is stored in the same rows.
  for (Row& row : rows) {
    FontSpec spec = Em(40, "Droid Sans Fallback");
    spec.weight = row.weight;
    spec.italic = row.italic;
    FontId font = device.RealizeFont(spec);
    FontMetrics m = device.GetMetrics(font);
    EXPECT_EQ(m.weight, row.weight);
    EXPECT_EQ(m.italic, row.italic);
    // Six bytes, which code page 932 reads as three characters of two bytes each.
    MeasuredRun run = tarvel::testing::Measure(device, font, "\x8E\x9A\x96\xBC\x88\xEA");
    // Tight: the rectangle is the run's cell, so overhang of the styles is clipped.
    rects.push_back({20, top, 20 + run.width, top + m.height});
    DrawMeasured(device, font, run, 20, top, rects.back());
    // The gap of 20 units belongs to no rectangle, so ink that leaves its line is caught instead
    // of being counted for the next one.
    top += m.height + 20;
  }
  device.EndPage();
  ASSERT_TRUE(device.Close()) << StatusText(device.status());
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(device.PagePath(1), &image));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!image.IsInk(x, y)) continue;
      bool inside = false;
      // rects was filled in the order of rows, so index i means the same style in both.
      for (size_t i = 0; i < rects.size(); ++i)
        if (Inside(rects[i], x, y)) {
          inside = true;
          ++rows[i].ink;
        }
      ASSERT_TRUE(inside) << x << "," << y;
    }
  // More than a tenth heavier: if the regular line has 1000 inked pixels, the bold one needs over
  // 1100. Both are clipped to their cells, so the growth has to lie within them.
  EXPECT_GT(rows[1].ink, rows[0].ink * 11 / 10) << "bold is heavier";
  EXPECT_GT(rows[2].ink, 0);
  // Slanted: in the italic, the ink of the upper half of the line lies further right of
  // the ink of the lower half than in the regular.
  auto lean = [&](const RECT& r) {
    const int middle = (r.top + r.bottom) / 2;
    // The comparison y < middle picks the slot: 1 for the upper half, 0 for the lower.
    double sum[2] = {}, count[2] = {};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (image.IsInk(x, y)) {
          sum[y < middle] += x;
          ++count[y < middle];
        }
    // The mean column of the upper half less that of the lower: 62 and 57 give a lean of 5. The
    // divisor is at least 1, so a half without ink does not divide by zero.
    return sum[1] / std::max(1.0, count[1]) - sum[0] / std::max(1.0, count[0]);
  };
  // The regular line's lean is taken as the base because the characters are not symmetric
  // themselves; the italic has to exceed it by more than two pixels.
  EXPECT_GT(lean(rects[2]), lean(rects[0]) + 2) << "italic leans right";
}

}  // namespace
