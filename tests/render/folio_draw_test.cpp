// Folio drawing on the test device, read from its record: pieces, numbers, fonts,
// rectangles and formats; and layout followed by drawing on random bodies.
#include "render/folio_draw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/job.h"
#include "host/registry.h"
#include "layout/layout_reference.h"
#include "layout/pagination.h"
#include "support/record_matchers.h"

// Declared by hand, so the signatures must be kept equal to the definitions: with C linkage the
// linker does not notice a difference in parameters.
extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

using tarvel::dev::DrawTextOp;
using tarvel::dev::SelectFontOp;
using tarvel::testing::Escaped;
using tarvel::testing::OpsOf;

// The tests tell the three kinds of DrawText call apart by these exact values: a line number, a
// piece with text, and the blank drawn for an empty piece. CheckLayoutThenDrawing has nothing else
// to recognise a number by, so the values must stay distinct.
constexpr UINT kNumber = 0x852;
constexpr UINT kPiece = 0x850;
constexpr UINT kEmpty = 0x50;

// One expected DrawText call. It has no bottom, because each call gets the bottom of the folio's
// rectangle and only the top moves down.
struct Drawn {
  const char* font;
  const char* text;
  LONG left;
  LONG top;
  LONG right;
  UINT format;
};

struct DrawCase {
  const char* what;
  const char* text;
  // Put into g_nDrawLineNumber before drawing; numberAfter is what that global must hold
  // afterwards. Two numbered lines take it from 7 to 9.
  int firstNumber;
  int gutter;
  // True when the folio's first piece continues a source line begun earlier. That piece then gets
  // no number and does not use one up.
  bool startsInsideLine;
  std::vector<Drawn> drawn;
  int numberAfter;
};

// The folio's rectangle is (100, 50, 400, 250); "text" lines are 20 high, "alt" lines 24.
const DrawCase kCases[] = {
    {"two source lines: each numbered, the second placed lower by the first's height",
     "A\r\nB",
     7,
     30,
     false,
     {{"text", "7  ", 100, 50, 130, kNumber},
      {"text", "A", 130, 50, 400, kPiece},
      {"text", "8  ", 100, 70, 130, kNumber},
      {"text", "B", 130, 70, 400, kPiece}},
     9},
    {"a continued piece: under the first, at the same left edge, without a number",
     "A\rB",
     7,
     30,
     false,
     {{"text", "7  ", 100, 50, 130, kNumber},
      {"text", "A", 130, 50, 400, kPiece},
      {"text", "B", 130, 70, 400, kPiece}},
     8},
    {"an empty piece: one blank, numbered, one line high",
     "A\r\n\r\nB",
     7,
     30,
     false,
     {{"text", "7  ", 100, 50, 130, kNumber},
      {"text", "A", 130, 50, 400, kPiece},
      {"text", "8  ", 100, 70, 130, kNumber},
      {"text", " ", 130, 70, 400, kEmpty},
      {"text", "9  ", 100, 90, 130, kNumber},
      {"text", "B", 130, 90, 400, kPiece}},
     10},
    {"a final CR LF draws no further line",
     "A\r\n",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber}, {"text", "A", 130, 50, 400, kPiece}},
     2},
    {"a final lone CR draws no further line",
     "A\r",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber}, {"text", "A", 130, 50, 400, kPiece}},
     2},
    {"a leading CR LF draws a numbered blank line first",
     "\r\nA",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber},
      {"text", " ", 130, 50, 400, kEmpty},
      {"text", "2  ", 100, 70, 130, kNumber},
      {"text", "A", 130, 70, 400, kPiece}},
     3},
    {"a backspace mark: the piece and its number in the alternate font, then the text font "
     "again",
     "\bX\r\nY",
     1,
     30,
     false,
     {{"alt", "1  ", 100, 50, 130, kNumber},
      {"alt", "X", 130, 50, 400, kPiece},
      {"text", "2  ", 100, 74, 130, kNumber},
      {"text", "Y", 130, 74, 400, kPiece}},
     3},
    {"a lone backspace: a numbered blank line in the alternate font",
     "\b",
     4,
     30,
     false,
     {{"alt", "4  ", 100, 50, 130, kNumber}, {"alt", " ", 130, 50, 400, kEmpty}},
     5},
    {"two backspaces: only the first is taken off",
     "\b\bX",
     1,
     30,
     false,
     {{"alt", "1  ", 100, 50, 130, kNumber}, {"alt", "\bX", 130, 50, 400, kPiece}},
     2},
    {"a continued piece with a backspace mark: alternate font, no number",
     "A\r\bX",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber},
      {"text", "A", 130, 50, 400, kPiece},
      {"alt", "X", 130, 70, 400, kPiece}},
     2},
    {"CR LF LF: the second LF stays with the next piece, which DrawText breaks in two",
     "A\r\n\nB\r\nC",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber},
      {"text", "A", 130, 50, 400, kPiece},
      {"text", "2  ", 100, 70, 130, kNumber},
      {"text", "\nB", 130, 70, 400, kPiece},
      {"text", "3  ", 100, 110, 130, kNumber},
      {"text", "C", 130, 110, 400, kPiece}},
     4},
    {"an ampersand is drawn as an ampersand",
     "a&b&&c",
     1,
     30,
     false,
     {{"text", "1  ", 100, 50, 130, kNumber}, {"text", "a&b&&c", 130, 50, 400, kPiece}},
     2},
    {"with a gutter of 0 the text starts at the rectangle's left edge",
     "A\r\nB",
     1,
     0,
     false,
     {{"text", "1  ", 100, 50, 100, kNumber},
      {"text", "A", 100, 50, 400, kPiece},
      {"text", "2  ", 100, 70, 100, kNumber},
      {"text", "B", 100, 70, 400, kPiece}},
     3},
    {"a folio that begins inside a broken line: its first piece is not numbered, the next "
     "line carries the folio's first number",
     "bbbb\r\nC\rD\r\nE",
     3,
     30,
     true,
     {{"text", "bbbb", 130, 50, 400, kPiece},
      {"text", "3  ", 100, 70, 130, kNumber},
      {"text", "C", 130, 70, 400, kPiece},
      {"text", "D", 130, 90, 400, kPiece},
      {"text", "4  ", 100, 110, 130, kNumber},
      {"text", "E", 130, 110, 400, kPiece}},
     5},
    {"a folio that is all continuation draws no number",
     "cccc\rdddd",
     9,
     30,
     true,
     {{"text", "cccc", 130, 50, 400, kPiece}, {"text", "dddd", 130, 70, 400, kPiece}},
     9},
};

// How the expected places come about, with a gutter of 30: the number lies in 100 to 130 and its
// text starts at 130. A piece in the "text" font moves the next top from 50 to 70, one in "alt" to
// 74. The piece "\nB" takes two lines, 40 in all, so the piece after it goes from 70 to 110.
TEST(RenderFolio, DrawsPiecesAndNumbers) {
  tarvel::testing::GdiFixture gdi;
  // The last two numbers are the height and the external leading. Drawing advances by the height
  // DrawText uses, 20 or 24, without adding the leading.
  CFont* text = gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
  CFont* alt = gdi.AddFont(tarvel::dev::TestFont("alt", 12, 24, 4));
  const RECT area{100, 50, 400, 250};
  for (const DrawCase& row : kCases) {
    SCOPED_TRACE(row.what);
    gdi.Use("alt");  // the font selected before; Draw must put it back
    // A colour other than black, so that the checks for black below show that Draw sets the colour
    // itself.
    gdi.dc()->SetTextColor(RGB(200, 10, 10));
    // Cleared after the test's own set-up, so the record holds only what Draw does.
    gdi.device().ClearRecord();
    RV_CPrnJob job;
    job.m_strText = row.text;
    job.m_rcText = area;
    job.m_bStartsInsideLine = row.startsInsideLine ? TRUE : FALSE;
    PrnRequest request{};
    request.hDC = gdi.hdc();
    request.pTextFont = text;
    request.pAltFont = alt;
    // Draw takes the first number and the gutter from these globals, not from the job's fields,
    // which this test leaves unset. Both must be set again for each row, since Draw moves the
    // number on.
    g_nDrawLineNumber = row.firstNumber;
    g_nGutterWidth = row.gutter;
    job.Draw(&request);

    const tarvel::dev::Record& record = gdi.device().record();
    std::vector<const DrawTextOp*> ops = OpsOf<DrawTextOp>(record);
    // An ASSERT, because the loop uses the same index for row.drawn and must not run past its end.
    ASSERT_EQ(ops.size(), row.drawn.size()) << gdi.device().Dump();
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "DrawText " << i);
      const Drawn& want = row.drawn[i];
      EXPECT_EQ(ops[i]->font, want.font);
      EXPECT_EQ(Escaped(ops[i]->text.c_str()), Escaped(want.text));
      EXPECT_EQ(ops[i]->rect.left, want.left);
      EXPECT_EQ(ops[i]->rect.top, want.top);
      EXPECT_EQ(ops[i]->rect.right, want.right);
      EXPECT_EQ(ops[i]->rect.bottom, area.bottom);
      EXPECT_EQ(ops[i]->format, want.format);
      EXPECT_EQ(ops[i]->color, RGB(0, 0, 0));
    }
    // Only numbered pieces count: "A\rB" draws two pieces but takes the number from 7 to 8.
    EXPECT_EQ(g_nDrawLineNumber, row.numberAfter);
    // The font selected before is selected again; the colour stays black.
    std::vector<const SelectFontOp*> selects = OpsOf<SelectFontOp>(record);
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back()->font, "alt");
    EXPECT_EQ(gdi.dc()->GetTextColor(), RGB(0, 0, 0));
  }
}

TEST(RenderFolio, AmpersandsAreDrawnAsThemselves) {
  tarvel::testing::GdiFixture gdi;
  gdi.Use("text");
  g_nDrawLineNumber = 1;
  g_nGutterWidth = 30;
  CString text("a&b&&c\r\n&\r\n");
  // A null alternate font is enough here, as no piece starts with a backspace mark.
  DrawFolioText(gdi.dc(), nullptr, &text, RECT{0, 0, 400, 100});
  const tarvel::dev::Record& record = gdi.device().record();
  // DrawText ops: number, piece, number, piece.
  EXPECT_EQ(tarvel::testing::DrawnLines(record, 1), std::vector<std::string>{"a&b&&c"});
  EXPECT_EQ(tarvel::testing::DrawnLines(record, 3), std::vector<std::string>{"&"});
  // By default DrawText takes an ampersand as a prefix: it underlines the next character and draws
  // "&&" as one "&". So besides the text, the runs are checked for underlines.
  for (const auto* run : tarvel::testing::OpsOf<tarvel::dev::TextRunOp>(record))
    EXPECT_FALSE(run->underline);
}

TEST(RenderFolio, TabbedLineIsDrawnInsideItsRectangle) {
  // Measured byte by byte, "ab\tc" with its CR LF would fit beside the gutter "2  " (30 + 60
  // < 115); drawn, its tab goes to the stop at 80, so "c" would end at 120, past the right
  // edge at 115, and be clipped. Layout measures the tab as drawn and breaks after it.
  tarvel::testing::GdiFixture gdi;
  CFont* font = gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
  gdi.Use("text");
  PrnRequest r{};
  r.hDC = gdi.hdc();
  r.pTextFont = font;
  r.pAltFont = font;
  // Room for ten lines of 22, the height of 20 plus the leading of 2, so only the width can force
  // a break.
  r.rcFirst = RECT{0, 0, 115, 10 * 22};
  KWPrnLoad(&r);
  RECT work = r.rcFirst;
  int count = 1;
  LayoutFolios(r, CString("ab\tc\r\n"), work, count);
  // Layout does not return its folios; they are found under the key made from the same request.
  CObArray* list = FindFolioList(RequestKey(r));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetSize(), 1);
  const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(0));
  // Layout marks its own break with a lone CR. So "c" becomes a continued piece without a number,
  // while the CR LF still ends the source line.
  EXPECT_EQ(Escaped(job->m_strText), Escaped("ab\t\rc\r\n"));

  gdi.device().ClearRecord();
  // The globals are taken from the job, so that drawing uses the gutter layout reckoned with. A
  // different gutter would move the text and its tab stops.
  g_nDrawLineNumber = job->m_nFirstLine;
  g_nGutterWidth = job->m_nGutterWidth;
  job->Draw(&r);
  const tarvel::dev::Record& record = gdi.device().record();
  for (const auto* run : OpsOf<tarvel::dev::TextRunOp>(record))
    EXPECT_LE(run->Right(), 115) << tarvel::dev::DumpOp(tarvel::dev::Op(*run));
  // The result is the height drawn. 20 means one line; 40 would mean that DrawText had wrapped the
  // piece once more by itself.
  for (const auto* op : OpsOf<DrawTextOp>(record)) EXPECT_EQ(op->result, 20) << op->text;
  // Comes after the last use of job and list, which belong to the folios kept since layout.
  KWPrnRelease();
}

TEST(RenderFolio, EmptyTextDrawsNothing) {
  tarvel::testing::GdiFixture gdi;
  CFont* text = gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
  gdi.Use("alt");
  RV_CPrnJob job;
  job.m_rcText = RECT{0, 0, 100, 100};
  PrnRequest request{};
  request.hDC = gdi.hdc();
  request.pTextFont = text;
  g_nDrawLineNumber = 5;
  job.Draw(&request);
  EXPECT_EQ(tarvel::testing::Count<DrawTextOp>(gdi.device().record()), 0);
  EXPECT_EQ(g_nDrawLineNumber, 5);
  EXPECT_EQ(gdi.dc()->GetTextColor(), RGB(0, 0, 0));
  std::vector<const SelectFontOp*> selects = OpsOf<SelectFontOp>(gdi.device().record());
  // Even with nothing to draw, the text font is selected and the earlier font put back, so the
  // caller finds its own font again.
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0]->font, "text");
  EXPECT_EQ(selects[1]->font, "alt");

  // DrawFolioText gives the text rectangle back unchanged.
  CString empty;
  RECT r = DrawFolioText(gdi.dc(), nullptr, &empty, RECT{1, 2, 3, 4});
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.bottom, 4);
}

TEST(RenderFolio, SameOutputWhenDrawnTwice) {
  tarvel::testing::GdiFixture gdi;
  CFont* text = gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
  CFont* alt = gdi.AddFont(tarvel::dev::TestFont("alt", 12, 24, 4));
  RV_CPrnJob job;
  // Covers a tab, an alternate-font line and a continued piece in two source lines, hence the step
  // from 4 to 6 at the end.
  job.m_strText = "a\tb\r\n\bc\rd\r\n";
  job.m_rcText = RECT{0, 0, 300, 200};
  job.m_nFirstLine = 4;
  job.m_nGutterWidth = 36;
  PrnRequest request{};
  request.hDC = gdi.hdc();
  request.pTextFont = text;
  request.pAltFont = alt;
  std::string dumps[2];
  for (std::string& dump : dumps) {
    // Both passes must start from the same state. The first leaves the line number at 6, so
    // without the reset the second would draw other numbers.
    gdi.Use("text");
    g_nDrawLineNumber = job.m_nFirstLine;
    g_nGutterWidth = job.m_nGutterWidth;
    job.Draw(&request);
    dump = gdi.device().Dump();
  }
  EXPECT_EQ(dumps[0], dumps[1]);
  // Draw takes the backspace mark off what it draws, but the job's own text must keep it, or a
  // second drawing would use the wrong font.
  EXPECT_EQ(job.m_strText, "a\tb\r\n\bc\rd\r\n");
  EXPECT_EQ(g_nDrawLineNumber, 6);
}

// ---- Layout, then drawing, on random bodies. ----

// A body as extraction gives it: lines of words, delimiters, tabs, long words, empty lines,
// backspace marks and ampersands, each line ended by CR LF.
std::string RandomBody(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string body;
  for (int line = 0, lines = pick(1, 40); line < lines; ++line) {
    if (pick(0, 6) == 0) {
      body += "\r\n";
      continue;
    }
    if (pick(0, 5) == 0) body += '\b';
    for (int part = 0, parts = pick(1, 14); part < parts; ++part) {
      switch (pick(0, 11)) {
        case 0:
          body += '\t';
          break;
        case 1:
          body += ".:;"[pick(0, 2)];
          break;
        case 2:
          body += '&';
          break;
        case 3:
          // Past the start of a line a backspace is plain text and must come through drawing
          // unchanged.
          body += '\b';
          break;
        case 4:
          // Up to 70 letters without a blank can be wider than the folio, which forces breaks
          // inside a word.
          for (int i = 0, n = pick(15, 70); i < n; ++i) body += static_cast<char>(pick('a', 'z'));
          break;
        default:
          for (int i = 0, n = pick(1, 8); i < n; ++i) body += static_cast<char>(pick('a', 'z'));
          // Only words get a blank after them. Tabs, delimiters and ampersands stand directly
          // against what follows, which varies the places where a line can be broken.
          body += ' ';
      }
    }
    body += "\r\n";
  }
  return body;
}

struct DrawnPiece {
  // When this is false, the piece continues the line of the piece before it and number has no
  // meaning.
  bool numbered = false;
  int number = 0;
  std::string text;  // as in the body: with its backspace mark when drawn in "alt"
};

// Lays out one random body, draws each folio and rebuilds the body from what was drawn. Fonts,
// body and rectangles all come from the one seed, so the seed in a failure message is enough to
// get the case again. An added or moved pick changes what the existing seeds produce.
void CheckLayoutThenDrawing(tarvel::testing::GdiFixture& gdi, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The text font is no wider than the alternate font, and its lines no taller than the
  // alternate font's line height; the alternate font may have wider letters of its own.
  tarvel::dev::TestFont altMetrics("alt", pick(6, 14), pick(10, 30), pick(0, 6));
  for (int i = 0, n = pick(0, 4); i < n; ++i)
    altMetrics.byteWidths[static_cast<unsigned char>(pick('a', 'z'))] =
        altMetrics.width + pick(0, 10);
  tarvel::dev::TestFont textMetrics("text", pick(3, altMetrics.width),
                                    pick(5, altMetrics.height + altMetrics.externalLeading),
                                    pick(0, 4));
  CFont* alt = gdi.AddFont(altMetrics);
  CFont* text = gdi.AddFont(textMetrics);
  gdi.Use("text");
  const std::string body = RandomBody(rng);
  // The rectangles are sized in lines of the alternate font, leading included: 20 high with a
  // leading of 3 makes 23.
  const int lineHeight = altMetrics.height + altMetrics.externalLeading;

  PrnRequest r{};
  r.hDC = gdi.hdc();
  r.pTextFont = text;
  r.pAltFont = alt;
  r.nKey0 = static_cast<int32_t>(seed);
  r.rcFirst = RECT{pick(0, 100), pick(0, 100), 0, 0};
  r.rcFirst.right = r.rcFirst.left + pick(60, 700);
  // At least two whole lines, plus a rest smaller than one line. With lines of 23, five lines and
  // a rest of 13 give 128, and nothing may be drawn past that bottom edge.
  r.rcFirst.bottom = r.rcFirst.top + lineHeight * pick(2, 30) + pick(0, lineHeight - 1);
  r.rcNext = RECT{0, pick(0, 100), 1000, 0};
  r.rcNext.bottom = r.rcNext.top + lineHeight * pick(2, 30) + pick(0, lineHeight - 1);
  KWPrnLoad(&r);
  RECT work = r.rcFirst;
  int count = 1;
  LayoutFolios(r, CString(body.data(), static_cast<int>(body.size())), work, count);
  CObArray* list = FindFolioList(RequestKey(r));
  ASSERT_NE(list, nullptr);
  // count goes in as 1 and comes back as the number of folios; the loop below relies on it
  // matching the list.
  ASSERT_EQ(list->GetSize(), count) << "seed " << seed;

  // Gathered over all folios, because a source line can begin on one folio and go on in the next.
  std::vector<DrawnPiece> pieces;
  for (int f = 0; f < count; ++f) {
    const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(f));
    gdi.device().ClearRecord();
    g_nDrawLineNumber = job->m_nFirstLine;
    g_nGutterWidth = job->m_nGutterWidth;
    job->Draw(&r);
    std::vector<const DrawTextOp*> ops = OpsOf<DrawTextOp>(gdi.device().record());
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " folio " << f << " op " << i);
      DrawnPiece piece;
      // A number is followed directly by its piece, with the same top and font. The pair becomes
      // one entry, and the extra step of i moves on to the piece.
      if (ops[i]->format == kNumber) {
        piece.numbered = true;
        // stoi stops at the blanks behind the number, so "7  " gives 7.
        piece.number = std::stoi(ops[i]->text);
        ASSERT_LT(i + 1, ops.size());
        ASSERT_EQ(ops[i]->rect.right - ops[i]->rect.left, job->m_nGutterWidth);
        ASSERT_EQ(ops[i + 1]->rect.top, ops[i]->rect.top) << "the number beside its piece";
        ASSERT_EQ(ops[i + 1]->font, ops[i]->font);
        ++i;
      }
      const DrawTextOp& op = *ops[i];
      ASSERT_TRUE(op.format == kPiece || op.format == kEmpty) << gdi.device().Dump();
      // Drawing shows the mark only by the font, so it is put back here for the comparison with
      // the body. The blank drawn for an empty piece is not in the body and is left out: a line of
      // just a mark gives "\b".
      if (op.font == "alt") piece.text = "\b";
      if (op.format == kPiece) piece.text += op.text;
      // Drawn on one line, and not below the folio's rectangle.
      const int fontHeight = op.font == "alt" ? altMetrics.height : textMetrics.height;
      // A result of one font height means DrawText did not wrap the piece, so layout and drawing
      // agree on its width.
      ASSERT_EQ(op.result, fontHeight) << Escaped(op.text.c_str()) << "\n" << gdi.device().Dump();
      ASSERT_LE(op.rect.top + op.result, job->m_rcText.bottom);
      pieces.push_back(piece);
    }
  }

  // Each source line's number once, in order, beside its first piece; the drawn text, joined,
  // is the body.
  std::string joined;
  int expectedNumber = 1;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " piece " << i);
    // The body starts at the beginning of a source line, so its first piece cannot be a
    // continuation.
    if (i == 0) {
      ASSERT_TRUE(pieces[i].numbered);
    }
    // A number marks a new source line, so the CR LF before it is put back; a piece without one is
    // joined directly, which removes layout's breaks. Pieces 1 "ab", unnumbered "cd" and 2 "x"
    // give "abcd", CR LF, "x".
    if (pieces[i].numbered) {
      ASSERT_EQ(pieces[i].number, expectedNumber++);
      if (i > 0) joined += "\r\n";
    }
    joined += pieces[i].text;
  }
  // The last line end draws nothing, so no piece stands for it and it is added here.
  joined += "\r\n";
  int sourceLines = 0;
  for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at + 2))
    ++sourceLines;
  // expectedNumber is already one past the last number seen. Each source line ends in CR LF, so
  // the count of those pairs is the count of lines.
  EXPECT_EQ(expectedNumber - 1, sourceLines) << "seed " << seed;
  EXPECT_EQ(Escaped(CString(joined.c_str())), Escaped(CString(body.c_str()))) << "seed " << seed;
}

TEST(RenderFolio, LayoutThenDrawingShowsEveryLineOnce) {
  tarvel::testing::GdiFixture gdi;
  gdi.device().SetRecordMeasuring(false);
  for (unsigned seed = 1; seed <= 300; ++seed) {
    CheckLayoutThenDrawing(gdi, seed);
    // Runs even after a failed ASSERT, which only leaves the helper, so no seed's folios are
    // carried into the next.
    KWPrnRelease();
    // Without this check the loop would go on with the next seed after a fatal failure in the
    // helper.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
