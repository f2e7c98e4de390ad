// The cairo device under the GDI layer: what a host and the module see through a device
// context, measured against the font's tables and checked in the PDF and PNG written.
#include <gtest/gtest.h>

#include <cmath>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoOptions;
using tarvel::dev::CairoSink;
using tarvel::testing::Image;

// A device context on a cairo device, with one font selected.
class CairoGdi : public ::testing::Test {
 protected:
  // Opens in a fixed order: device, context on it, font sized for that context, then selection.
  // The point size is in tenths, so 90 means 9 pt, which at 600 dpi is 75 units to the em. It
  // returns void because gtest's fatal assertions need that, so results go into members.
  void Open(const CairoOptions& options, int pointSize10, const char* face) {
    m_device = std::make_unique<CairoDevice>(options);
    m_hdc = tarvel::CreateDeviceContext(m_device.get());
    ASSERT_NE(m_hdc, nullptr);
    m_dc = CDC::FromHandle(m_hdc);
    ASSERT_TRUE(m_font.CreatePointFont(pointSize10, face, m_dc));
    m_old = m_dc->SelectObject(&m_font);
    ASSERT_NE(m_old, nullptr);
  }
  // Undoes Open backwards: the font is deselected before its context goes, and the context goes
  // before the device under it. The null checks matter because gtest runs this also after a skip
  // that came before Open. The code page is state of the whole process, so it goes back to 1252
  // for the next test.
  void TearDown() override {
    if (m_dc != nullptr) m_dc->SelectObject(m_old);
    if (m_hdc != nullptr) tarvel::DeleteDeviceContext(m_hdc);
    m_device.reset();
    _setmbcp(1252);
  }
  TEXTMETRIC Metrics() {
    TEXTMETRIC tm{};
    // EXPECT and not ASSERT, since a function that returns a value cannot use a fatal assertion.
    EXPECT_TRUE(m_dc->GetTextMetrics(&tm));
    return tm;
  }
  // Width of `text` by the font's tables, by hand: each byte's advance rounded at ppem.
  int HandWidth(const std::string& file, const std::string& text, int ppem) {
    tarvel::testing::HandTables tables;
    EXPECT_TRUE(tarvel::testing::ReadHandTables(file, &tables));
    // Each advance is rounded before it is added, because a rounded total would differ: three
    // advances of 10.4 make 30 this way, but 31.2 rounds to 31. The unsigned char keeps a byte
    // such as 0xE9 at index 233 instead of a negative one.
    int width = 0;
    for (unsigned char c : text)
      width += static_cast<int>(
          std::lround(static_cast<double>(tables.advanceOfChar[c]) * ppem / tables.unitsPerEm));
    return width;
  }

  // Declared first and so destroyed last, after the members that may still use files in it.
  tarvel::testing::TempDir m_dir;
  std::unique_ptr<CairoDevice> m_device;
  // Owned by the fixture and released in TearDown; m_dc is only the CDC view of this handle and is
  // never deleted here.
  HDC m_hdc = nullptr;
  CDC* m_dc = nullptr;
  CFont m_font;
  // The font that was selected before m_font. It must be selected again before m_font is
  // destroyed, which happens with the other members after TearDown.
  CFont* m_old = nullptr;
};

TEST_F(CairoGdi, TextMetricsAtNinePointsAreTheDevicesTableMetrics) {
  CairoOptions options;
  options.path = m_dir.File("m.pdf");
  Open(options, 90, "DejaVu Sans Mono");
  TEXTMETRIC tm = Metrics();
  tarvel::testing::HandTables tables;
  ASSERT_TRUE(
      tarvel::testing::ReadHandTables(tarvel::testing::FontFile("DejaVu Sans Mono"), &tables));
  // 9 pt at 600 dpi is 9 * 600 / 72 = 75 units per em. The options leave the resolution at its
  // default, which the last check of this test pins to 600.
  const double ppem = 9 * 600 / 72.0;
  // Ascent and descent may each be rounded by up to half a unit, so the sum can be off by one; 1.5
  // leaves room for that but not for a wrong table.
  EXPECT_NEAR(tm.tmHeight, (tables.winAscent + tables.winDescent) * ppem / tables.unitsPerEm, 1.5);
  EXPECT_NEAR(tm.tmAveCharWidth, tables.xAvgCharWidth * ppem / tables.unitsPerEm, 1.0);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 75) << "the em is 9 pt";
  EXPECT_EQ(m_dc->GetDeviceCaps(LOGPIXELSY), 600);
}

TEST_F(CairoGdi, ExtentIsTheSumOfTheBytesAdvances) {
  CairoOptions options;
  options.path = m_dir.File("e.pdf");
  Open(options, 100, "DejaVu Sans");  // proportional: every glyph its own width
  const std::string file = tarvel::testing::FontFile("DejaVu Sans");
  // 10 * 600 / 72 is 83.33, so the hand count works with 83 whole units per em.
  const int ppem = static_cast<int>(std::lround(10 * 600 / 72.0));
  // The control characters are here because measuring must treat them as plain bytes: a tab adds
  // its table advance instead of jumping to a stop, and CR and LF add theirs instead of starting a
  // second line.
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {{"word", "Counter"},           {"mixed", "IF nValue > 10 THEN nValue := 0; END_IF"},
              {"tab, not expanded", "a\tb"}, {"CR LF counted", "x\r\n"},
              {"Latin-1", "d\xE9j\xE0 vu"},  {"one byte", "W"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SIZE size = m_dc->GetTextExtent(row.text.data(), static_cast<int>(row.text.size()));
    // Exact equality holds only while both sides round each byte's advance; rounding the sum on
    // either side would break the longer rows first.
    EXPECT_EQ(size.cx, HandWidth(file, row.text, ppem));
    EXPECT_EQ(size.cy, Metrics().tmHeight);
  }
}

TEST_F(CairoGdi, PdfHoldsTheLinesDrawnInOrder) {
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, m_dir.File("gdi.pdf"));
  options.resolution = 600;
  Open(options, 90, "DejaVu Sans Mono");
  TEXTMETRIC tm = Metrics();
  const char* lines[] = {"PROGRAM PLC_PRG", "VAR\tnCount : INT; END_VAR",
                         "nCount := nCount + 1; (* a comment that is long enough to wrap *)",
                         "END_PROGRAM"};
  m_device->StartPage();
  // The area is 2000 units wide. The third line has 65 characters, so it would stay on one row
  // only with cells of 30 units or less; the test relies on it being wider than that.
  RECT rc = {200, 200, 2200, 1400};
  for (const char* line : lines) {
    // DrawText gets a copy, so rc keeps the full area and only its top moves, by the height each
    // call returns.
    RECT r = rc;
    int h = m_dc->DrawText(line, static_cast<int>(strlen(line)), &r, 0x850);
    ASSERT_GT(h, 0);
    rc.top += h;
  }
  m_device->EndPage();
  ASSERT_TRUE(m_device->Close()) << StatusText(m_device->status());
  // Four lines of one row each would end exactly at 200 + 4 * tmHeight, so anything beyond that
  // needs at least one extra row.
  EXPECT_GT(rc.top, 200 + 4 * tm.tmHeight) << "the long line wrapped";

  int status = 0;
  std::string text =
      tarvel::testing::RunCommand("pdftotext -layout '" + options.path + "' -", &status);
  ASSERT_EQ(status, 0);
  // The search resumes after the last match, which proves order as well as presence. The text is
  // looked up in pieces because the tab and the line break of the wrapped comment come back as
  // blanks or newlines of pdftotext's choosing.
  size_t at = 0;
  for (const char* word :
       {"PROGRAM PLC_PRG", "VAR", "nCount : INT; END_VAR", "nCount := nCount + 1;", "a comment",
        "long enough", "to wrap *)", "END_PROGRAM"}) {
    SCOPED_TRACE(word);
    size_t found = text.find(word, at);
    ASSERT_NE(found, std::string::npos) << text;
    at = found + strlen(word);
  }
}

TEST_F(CairoGdi, RightAlignedNumberEndsAtTheRightEdge) {
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPng, m_dir.File("right.png"));
  Open(options, 120, "DejaVu Sans Mono");  // 150 dpi: one unit per pixel
  const TEXTMETRIC tm = Metrics();
  // The glyph '4' by hand: its ink ends `bearing` units before its advance does.
  tarvel::testing::HandTables tables;
  ASSERT_TRUE(
      tarvel::testing::ReadHandTables(tarvel::testing::FontFile("DejaVu Sans Mono"), &tables));
  const int advance = m_dc->GetTextExtent("4", 1).cx;
  // Height less internal leading is the em: 12 pt at 150 dpi gives 12 * 150 / 72 = 25 units. It
  // scales the glyph's ink edge from font units to pixels.
  const double ppem = tm.tmHeight - tm.tmInternalLeading;
  const double inkEnd4 =
      tarvel::testing::GlyphInkRight(tarvel::testing::FontFile("DejaVu Sans Mono"), U'4') * ppem /
      tables.unitsPerEm;
  struct Row {
    const char* what;
    const char* text;
    int blanksAfter;  // cells between the last digit and the edge
  } rows[] = {{"number", "1234", 0}, {"number as the gutter draws it", "1234  ", 2}};
  m_device->StartPage();
  // The check after the page is written walks the same rows with the same start and step, so both
  // loops must change together.
  int top = 20;
  for (const Row& row : rows) {
    RECT r = {40, top, 300, top + tm.tmHeight};
    m_dc->DrawText(row.text, static_cast<int>(strlen(row.text)), &r, 0x852);
    top += tm.tmHeight + 10;
  }
  m_device->EndPage();
  ASSERT_TRUE(m_device->Close());
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(m_device->PagePath(1), &image));
  top = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The whole width of the image is scanned, not just the rectangle, so ink that runs past the
    // edge at 300 is found too. A value still at -1 means that the row has no ink.
    int last = -1;
    for (int y = top; y < top + tm.tmHeight; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.IsInk(x, y)) last = std::max(last, x);
    ASSERT_GE(last, 0);
    // From the edge go back over the blank cells and the last digit's cell, then forward to where
    // its ink ends. With an advance of 15 and ink ending at 14, the plain number ends at 299 and
    // the one with two blanks at 269, so trailing blanks must count in the alignment.
    const double expected = 300 - row.blanksAfter * advance - advance + inkEnd4;
    // last is the index of a pixel, and the right side of that pixel lies at last + 1.
    EXPECT_NEAR(last + 1, expected, 1.0) << "ink ends at the edge, less the digit's bearing";
    top += tm.tmHeight + 10;
  }
}

TEST_F(CairoGdi, DoubleByteTextMeasuresAndDrawsAsItsCharacters) {
  // Set before any measuring, because the code page decides which bytes pair up; _setmbcp returns
  // 0 when it accepts the page. TearDown puts 1252 back.
  ASSERT_EQ(_setmbcp(932), 0);
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPng, m_dir.File("dbcs.png"));
  Open(options, 120, "DejaVu Sans Mono");
  const std::string text = "x\x82\xA0\x82\xA2y";  // x, two hiragana, y
  SIZE size = m_dc->GetTextExtent(text.data(), static_cast<int>(text.size()));
  const int x = m_dc->GetTextExtent("x", 1).cx;
  const int wide = m_dc->GetTextExtent("\x82\xA0", 2).cx;
  EXPECT_EQ(size.cx, 2 * x + 2 * wide) << "four characters";
  EXPECT_EQ(wide, 2 * x) << "full width in a fixed-pitch font without the glyph";
  int fit = 0;
  int dx[6] = {};
  // The limit has room for x and one wide character plus one unit. The count is in bytes, so the
  // answer is 1 + 2 = 3; a count that split characters could only differ by stopping inside a
  // pair. dx has one slot for each of the six bytes.
  ASSERT_TRUE(GetTextExtentExPointA(m_hdc, text.data(), 6, x + wide + 1, &fit, dx, &size));
  EXPECT_EQ(fit, 3) << "x and the first character, never half of one";
  m_device->StartPage();
  // size was written again by the call above and holds the extent of the whole string, not of the
  // part that fitted. The rectangle is therefore exactly as wide as the text, and a wrap of even
  // one character would show in the height.
  RECT r = {20, 20, 20 + size.cx, 20 + 200};
  int h = m_dc->DrawText(text.data(), static_cast<int>(text.size()), &r, 0x850);
  m_device->EndPage();
  ASSERT_TRUE(m_device->Close());
  EXPECT_EQ(h, Metrics().tmHeight) << "one line: it fits exactly";
  Image image;
  ASSERT_TRUE(tarvel::testing::ReadPng(m_device->PagePath(1), &image));
  int inkCells[4] = {};
  // Four cells need five boundaries. With x = 15 and wide = 30 they are 20, 35, 65, 95 and 110; a
  // pixel on a boundary belongs to the cell that starts there.
  const int starts[5] = {20, 20 + x, 20 + x + wide, 20 + x + 2 * wide, 20 + 2 * x + 2 * wide};
  for (int yy = 0; yy < image.height; ++yy)
    for (int xx = 0; xx < image.width; ++xx) {
      if (!image.IsInk(xx, yy)) continue;
      ASSERT_TRUE(xx >= r.left && xx < r.right) << xx;
      for (int c = 0; c < 4; ++c) inkCells[c] += xx >= starts[c] && xx < starts[c + 1];
    }
  // Only the presence of ink is asked for, not its shape, so the check holds whichever glyph
  // stands in for a character the face lacks.
  for (int c = 0; c < 4; ++c) EXPECT_GT(inkCells[c], 10) << "cell " << c;
}

}  // namespace

namespace {

TEST_F(CairoGdi, CharacterTheFaceLacksIsBorrowedAndKeepsTheCells) {
  double borrowed = 0;
  // 75 is the em of 9 pt at 600 dpi, the size opened below. Without a font that has the character
  // there is nothing to borrow, and the test is skipped instead of failing.
  if (!tarvel::testing::BorrowedAdvance("DejaVu Sans Mono", 0x3042, 75, &borrowed))
    GTEST_SKIP() << "no font here has U+3042 (scripts/setup.sh installs one)";
  ASSERT_EQ(_setmbcp(932), 0);
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, m_dir.File("borrow.pdf"));
  options.resolution = 600;
  Open(options, 90, "DejaVu Sans Mono");
  const std::string text = "x := \x82\xA0\x82\xA2;";  // x := (hiragana a, i);
  SIZE size = m_dc->GetTextExtent(text.data(), static_cast<int>(text.size()));
  const int cell = m_dc->GetTextExtent("x", 1).cx;
  // The single-byte cells are the five of "x := " and the semicolon. The borrowed glyph's own
  // advance must not show: each double-byte character takes two cells whatever font it came from.
  EXPECT_EQ(size.cx, (6 + 4) * cell) << "six single-byte cells, two per double-byte character";
  m_device->StartPage();
  RECT r = {100, 100, 3000, 400};
  m_dc->DrawText(text.data(), static_cast<int>(text.size()), &r, 0x850);
  m_device->EndPage();
  ASSERT_TRUE(m_device->Close());

  int status = 0;
  std::string out =
      tarvel::testing::RunCommand("pdftotext -enc UTF-8 '" + options.path + "' -", &status);
  ASSERT_EQ(status, 0);
  // The characters themselves, in order (centred in their cells, so apart).
  size_t at = 0;
  // The text was drawn as code page 932 but is read back as UTF-8, so the pair 82 A0 is looked for
  // as E3 81 82.
  for (const char* piece : {"x :=", "\xE3\x81\x82", "\xE3\x81\x84", ";"}) {
    size_t found = out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << " in " << out;
    at = found + strlen(piece);
  }
  std::string fonts = tarvel::testing::RunCommand("pdffonts '" + options.path + "'", &status);
  // pdffonts prints a header and a rule, then one line for each font, so four newlines mean two
  // fonts.
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 4) << "the face and its fallback\n"
                                                             << fonts;
}

}  // namespace

namespace {

// Code points of UTF-8 text, to compare without blanks (pdftotext places blanks by the gaps
// it sees, and glyphs centred in their cells leave gaps).
std::u32string CodePointsWithoutBlanks(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
    // Characters are split by the current code page, so the caller must have UTF-8 set. The
    // remaining length goes along so that a sequence cut off by the end of the string is not read
    // past it.
    const int len = tarvel::CharLength(tarvel::CurrentCharRule(), p, s.size() - i);
    const char32_t c = len > 1 ? tarvel::DecodeUtf8(p, len) : *p;
    // A form feed counts as a blank because pdftotext puts one after each page. A tab does not,
    // which is why the row with a tab spells out an expected text without it.
    if (c != U' ' && c != U'\n' && c != U'\f' && c != U'\r') out += c;
    i += static_cast<size_t>(len);
  }
  return out;
}

// Each text drawn on its own line in UTF-8 and read back from the PDF: the exact
// characters, the replacement character for each bad byte and nothing else.
TEST_F(CairoGdi, Utf8TextReadsBackAsItsCharacters) {
  ASSERT_EQ(_setmbcp(65001), 0);
  // A null expected text means the bytes come back unchanged. Bad input gives one U+FFFD per byte,
  // not per sequence: E6 BC before y yields two. Some literals are split because a hex escape
  // takes in every hex digit after it, so \x9F followed directly by e would be one escape.
  struct Row {
    const char* what;
    const char* bytes;
    const char* expected;  // UTF-8, as pdftotext reads it
  } rows[] = {
      {"German", "Gr\xC3\xB6\xC3\x9F" "e := 25 \xC2\xB0" "C;", nullptr},
      {"French", "\xC3\x89l\xC3\xA8ve \xC3\xA0 c\xC3\xB4t\xC3\xA9, gar\xC3\xA7on", nullptr},
      {"Greek", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 := \xCE\xB1 + \xCE\xB2;", nullptr},
      {"Cyrillic", "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82\xD1\x87\xD0\xB8\xD0\xBA := 1;", nullptr},
      {"CJK", "\xE6\xB8\xA9\xE5\xBA\xA6 := \xE8\xA8\xAD\xE5\xAE\x9A\xE5\x80\xA4;", nullptr},
      {"a 4-byte emoji", "ok := '\xF0\x9F\x98\x80';", nullptr},
      {"a combining mark", "Cafe\xCC\x81;", nullptr},
      {"two marks on one letter", "a\xCC\x81\xCC\xA3" "b;", nullptr},
      {"a stray continuation byte", "a\x80" "b", "a\xEF\xBF\xBD" "b"},
      {"a truncated sequence", "x\xE6\xBC" "y", "x\xEF\xBF\xBD\xEF\xBF\xBD" "y"},
      {"an overlong form", "<\xC0\xAF>", "<\xEF\xBF\xBD\xEF\xBF\xBD>"},
      {"a surrogate", "<\xED\xA0\x80>", "<\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD>"},
      {"above U+10FFFF", "<\xF4\x90\x80\x80>",
       "<\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD>"},
      {"a bad byte before a tab", "a\xC3\tb", "a\xEF\xBF\xBD" "b"},
  };
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, m_dir.File("utf8.pdf"));
  options.resolution = 600;
  // 150 by 200 mm is about 3543 by 4724 units at 600 dpi, so the drawing area below lies within
  // the page and has room for all the rows.
  options.page = tarvel::dev::PageSize::Millimetres(150, 200);
  Open(options, 90, "DejaVu Sans Mono");
  m_device->StartPage();
  RECT rc = {100, 100, 3400, 4600};
  for (const Row& row : rows) {
    RECT r = rc;
    int h = m_dc->DrawText(row.bytes, static_cast<int>(strlen(row.bytes)), &r, 0x850);
    ASSERT_GT(h, 0) << row.what;
    // The extra 40 units keep neighbouring rows apart, so that pdftotext sets each on a line of
    // its own.
    rc.top += h + 40;
  }
  m_device->EndPage();
  ASSERT_TRUE(m_device->Close()) << StatusText(m_device->status());

  int status = 0;
  std::string text =
      tarvel::testing::RunCommand("pdftotext -layout -enc UTF-8 '" + options.path + "' -", &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Lines with nothing but blanks or a form feed are dropped, so what remains can be matched to
    // the rows by index.
    if (!CodePointsWithoutBlanks(text.substr(at, end - at)).empty())
      lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  // Fatal, because the loop below pairs line i with row i; a row that wrapped or vanished would
  // shift all the later ones.
  ASSERT_EQ(lines.size(), std::size(rows)) << text;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    const char* expected = rows[i].expected ? rows[i].expected : rows[i].bytes;
    EXPECT_EQ(CodePointsWithoutBlanks(lines[i]), CodePointsWithoutBlanks(expected)) << lines[i];
  }
}

// One device context and font, first in 1252 and then in UTF-8: the byte advances follow
// the code page, so 0xE9 is an e acute in one and a bad byte in the other.
TEST_F(CairoGdi, MeasuringFollowsTheCodePage) {
  CairoOptions options;
  options.path = m_dir.File("cp.pdf");
  // A proportional face is needed here: in a fixed-pitch one the accented letter and the
  // replacement character could have the same width, and the inequality below would say nothing.
  Open(options, 100, "DejaVu Sans");
  const int acute = m_dc->GetTextExtent("\xE9", 1).cx;
  ASSERT_EQ(_setmbcp(65001), 0);
  EXPECT_EQ(m_dc->GetTextExtent("\xC3\xA9", 2).cx, acute) << "the same letter in UTF-8";
  const int bad = m_dc->GetTextExtent("\xE9", 1).cx;
  EXPECT_EQ(bad, m_dc->GetTextExtent("\xEF\xBF\xBD", 3).cx) << "a bad byte is U+FFFD";
  EXPECT_NE(bad, acute);
  ASSERT_EQ(_setmbcp(1252), 0);
  // Going back must restore the first width. Advances kept from the UTF-8 stage would give the
  // width of the bad byte here.
  EXPECT_EQ(m_dc->GetTextExtent("\xE9", 1).cx, acute);
}

TEST_F(CairoGdi, WideUtf8CharactersTakeTwoCellsOfAFixedPitchFace) {
  double borrowed = 0;
  if (!tarvel::testing::BorrowedAdvance("DejaVu Sans Mono", 0x6F22, 75, &borrowed))
    GTEST_SKIP() << "no font here has U+6F22 (scripts/setup.sh installs one)";
  ASSERT_EQ(_setmbcp(65001), 0);
  CairoOptions options;
  options.path = m_dir.File("wide.pdf");
  Open(options, 90, "DejaVu Sans Mono");
  const int cell = m_dc->GetTextExtent("x", 1).cx;
  EXPECT_EQ(m_dc->GetTextExtent("\xE6\xBC\xA2", 3).cx, 2 * cell) << "a CJK ideograph";
  // Four bytes but two characters of one cell each, so the width follows the characters and not
  // the byte count; the ideograph above fills the same two cells with three bytes.
  EXPECT_EQ(m_dc->GetTextExtent("\xC3\xA9\xCE\xA9", 4).cx, 2 * cell) << "two narrow ones";
  EXPECT_EQ(m_dc->GetTextExtent("\xEF\xBC\xA1", 3).cx, 2 * cell) << "a full-width A";
}

// A combining mark takes no room: "e" + U+0301 measures as "e", and its accent is drawn
// over the e's cell, not in a cell of its own after it (DejaVu Sans Mono gives its marks a
// cell's advance of their own).
TEST_F(CairoGdi, CombiningMarksTakeNoRoomAndSitOverTheirCharacter) {
  ASSERT_EQ(_setmbcp(65001), 0);
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPng, m_dir.File("marks.png"));
  // At 300 dpi the em of 9 pt is 37.5 pixels, which gives the accent enough pixel rows of its own
  // to be counted.
  options.resolution = 300;
  Open(options, 90, "DejaVu Sans Mono");
  struct Row {
    const char* plain;
    const char* marked;
  } rows[] = {
      {"e", "e\xCC\x81"},
      {"Cafe;", "Cafe\xCC\x81;"},
      {"ab", "a\xCC\x81\xCC\xA3" "b"},        // two marks on one letter
      {"(q)", "(q\xE2\x83\x9D)"},             // an enclosing mark
      {"x", "x\xEF\xB8\x8F"},                 // a variation selector
      {"", "\xCC\x81"},                       // a mark with no letter before it
  };
  for (const Row& row : rows) {
    EXPECT_EQ(m_dc->GetTextExtent(row.marked, static_cast<int>(strlen(row.marked))).cx,
              m_dc->GetTextExtent(row.plain, static_cast<int>(strlen(row.plain))).cx)
        << row.marked;
  }
  const int cell = m_dc->GetTextExtent("e", 1).cx;
  ASSERT_GT(cell, 10);
  // "e" and then "e" + U+0301, each alone on a page at x = 100.
  std::vector<Image> pages;
  for (const char* text : {"e", "e\xCC\x81"}) {
    m_device->StartPage();
    RECT r = {100, 100, 600, 300};
    ASSERT_GT(m_dc->DrawText(text, static_cast<int>(strlen(text)), &r, DT_SINGLELINE | DT_NOPREFIX),
              0);
    m_device->EndPage();
    pages.emplace_back();
    // Read before Close: with the PNG sink a page's file is complete once EndPage returns.
    // pageCount is then the number of the page just ended.
    ASSERT_TRUE(tarvel::testing::ReadPng(m_device->PagePath(m_device->pageCount()), &pages.back()));
  }
  ASSERT_TRUE(m_device->Close()) << StatusText(m_device->status());
  // Counts the pixel rows that have ink and finds the outermost inked columns. A page without ink
  // gives 0 rows, left at the image width and right at -1.
  auto inkRows = [](const Image& image, int* left, int* right) {
    int rows = 0;
    *left = image.width;
    *right = -1;
    for (int y = 0; y < image.height; ++y) {
      bool any = false;
      for (int x = 0; x < image.width; ++x) {
        if (!image.IsInk(x, y)) continue;
        any = true;
        *left = std::min(*left, x);
        *right = std::max(*right, x);
      }
      rows += any ? 1 : 0;
    }
    return rows;
  };
  int left = 0, right = 0, markedLeft = 0, markedRight = 0;
  const int plainRows = inkRows(pages[0], &left, &right);
  const int markedRows = inkRows(pages[1], &markedLeft, &markedRight);
  // The marked page must have more than three inked rows beyond the plain e. An accent set beside
  // the letter would also add rows, so the two checks on the columns are needed as well.
  EXPECT_GT(markedRows, plainRows + 3) << "the accent is drawn above the e";
  EXPECT_GE(markedLeft, 100);
  EXPECT_LT(markedRight, 100 + cell) << "and within the e's cell";
}

}  // namespace
