// DrawText on the test device: line breaks, word breaking, tabs, alignment, prefixes,
// clipping and the returned height, read from the device's record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "support/record_matchers.h"

namespace {

using tarvel::dev::DrawTextOp;
using tarvel::dev::TextRunOp;
using tarvel::testing::Count;
using tarvel::testing::ExpectOp;
using tarvel::testing::GdiFixture;
using tarvel::testing::RunsOfDrawText;

constexpr UINT kWb = DT_WORDBREAK;
constexpr UINT kTabs = DT_EXPANDTABS;
constexpr UINT kNoPrefix = DT_NOPREFIX;
// The bits are DT_WORDBREAK (0x10), DT_EXPANDTABS (0x40) and DT_NOPREFIX (0x800), the same as kWb
// | kTabs | kNoPrefix. The next constant adds DT_RIGHT (0x2).
constexpr UINT kPiece = 0x850;   // text of a piece
constexpr UINT kNumber = 0x852;  // a right-aligned line number

// One call and what it must leave behind. `height` counts every line of the text, `runs` only what
// reaches the device, so the two can disagree: an empty line or one below the rectangle adds to
// the height and gives no run.
struct Row {
  const char* what;
  std::string text;
  RECT rect;
  UINT format;
  int height;                      // DrawText's result
  std::vector<std::string> runs;   // "x,y:text", "[text]" when underlined
};

// An underlined b at x 10 on the first line becomes "10,0:[b]", so position, text and underline
// are compared as one string.
std::string Describe(const TextRunOp& run) {
  std::string t = run.underline ? "[" + run.text + "]" : run.text;
  return std::to_string(run.x) + "," + std::to_string(run.y) + ":" + t;
}

// Draws every row in the font "text" (W 10, H 20, E 2: tab stops every 80) and compares
// the record: one DrawTextOp with the call and its result, then the runs it drew.
void CheckRows(GdiFixture& f, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Selecting the font also starts a fresh record, which is why each row finds its DrawTextOp at
    // index 0.
    f.Use("text");
    // DrawText takes a pointer it may write through; the copy leaves the row's own rectangle for
    // the clip checks below.
    RECT rect = r.rect;
    int height = f.dc()->DrawText(r.text.data(), static_cast<int>(r.text.size()), &rect, r.format);
    EXPECT_EQ(height, r.height);
    const auto& record = f.device().record();
    const DrawTextOp* op = ExpectOp<DrawTextOp>(record, 0);
    // A fatal failure returns from CheckRows only: the remaining rows are skipped, but the calling
    // test goes on and can still put its code page back.
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->text, r.text);
    EXPECT_EQ(op->format, r.format);
    EXPECT_EQ(op->result, r.height);
    std::vector<std::string> runs;
    for (const TextRunOp* run : RunsOfDrawText(record, 0)) {
      runs.push_back(Describe(*run));
      EXPECT_EQ(run->font, "text");
      // Without DT_NOCLIP each run carries the rectangle of the call as its clip, even when the
      // text is wider than it.
      EXPECT_EQ(run->clip.left, r.rect.left);
      EXPECT_EQ(run->clip.top, r.rect.top);
      EXPECT_EQ(run->clip.right, r.rect.right);
      EXPECT_EQ(run->clip.bottom, r.rect.bottom);
    }
    EXPECT_EQ(runs, r.runs);
    // Nothing but the call and its runs may be recorded; a measuring or font operation left by
    // DrawText would show up here.
    EXPECT_EQ(record.size(), 1 + runs.size()) << f.device().Dump();
  }
}

// Draws `text` in the font "text" (the record cleared first) into a rectangle that holds it
// on one line, and compares the advances of the one run drawn.
void ExpectAdvancesOfOneRun(GdiFixture& f, const std::string& text,
                            const std::vector<int>& expected) {
  // The advances have one entry per byte, not per character, so `expected` must be as long as
  // `text`. The rectangle is 100 wide: at W 10 a longer text could wrap into a second run and fail
  // the size check.
  f.Use("text");
  RECT rect = {0, 0, 100, 100};
  f.dc()->DrawText(text.data(), static_cast<int>(text.size()), &rect, kPiece);
  auto runs = RunsOfDrawText(f.device().record(), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->advances, expected);
}

// A line breaks at a blank only if the next word would pass the right edge: "aaa bbb" is 7 * 10 =
// 70 wide, so it stays together at width 70, while at 69 each word gets its own line. The height
// is the number of lines times 20, whether or not a line is drawn.
TEST(GdiDrawText, BreaksAlignsAndExpandsByTheWindowsRules) {
  GdiFixture f;
  const std::vector<Row> rows = {
      {"a line exactly as wide as the rectangle fits", "aaa bbb ccc", {0, 0, 70, 100}, kPiece,
       40, {"0,0:aaa bbb", "0,20:ccc"}},
      {"one unit narrower, the second word moves down", "aaa bbb ccc", {0, 0, 69, 100}, kPiece,
       60, {"0,0:aaa", "0,20:bbb", "0,40:ccc"}},
      {"a word wider than the rectangle stays whole on its own line", "ab cdefghij kl",
       {0, 0, 50, 100}, kPiece, 60, {"0,0:ab", "0,20:cdefghij", "0,40:kl"}},
      {"an overlong first word is not split", "abcdefgh ij", {0, 0, 30, 100}, kPiece, 40,
       {"0,0:abcdefgh", "0,20:ij"}},
      {"the blanks at a break are dropped", "aa   bb", {0, 0, 40, 100}, kPiece, 40,
       {"0,0:aa", "0,20:bb"}},
      {"blanks at the end pass the edge without a break", "aa  ", {0, 0, 30, 100}, kPiece, 20,
       {"0,0:aa  "}},
      {"leading blanks belong to the first word", "  aaaa", {0, 0, 40, 100}, kPiece, 20,
       {"0,0:  aaaa"}},
      {"without DT_WORDBREAK nothing wraps", "aaa bbb", {0, 0, 30, 100}, kTabs, 20,
       {"0,0:aaa bbb"}},
      {"CR ends a line", "a\rb", {0, 0, 100, 100}, kPiece, 40, {"0,0:a", "0,20:b"}},
      {"LF ends a line", "a\nb", {0, 0, 100, 100}, kPiece, 40, {"0,0:a", "0,20:b"}},
      {"CR LF is one break", "a\r\nb", {0, 0, 100, 100}, kPiece, 40, {"0,0:a", "0,20:b"}},
      {"LF CR is one break", "a\n\rb", {0, 0, 100, 100}, kPiece, 40, {"0,0:a", "0,20:b"}},
      {"CR CR is two breaks", "a\r\rb", {0, 0, 100, 100}, kPiece, 60, {"0,0:a", "0,40:b"}},
      {"LF LF is two breaks", "a\n\nb", {0, 0, 100, 100}, kPiece, 60, {"0,0:a", "0,40:b"}},
      {"CR LF LF: the second LF is a break of its own", "a\r\n\nb", {0, 0, 100, 100}, kPiece, 60,
       {"0,0:a", "0,40:b"}},
      {"a break at the end opens an empty last line", "a\r\n", {0, 0, 100, 100}, kPiece, 40,
       {"0,0:a"}},
      {"a leading LF draws an empty line first", "\nb", {0, 0, 100, 100}, kPiece, 40,
       {"0,20:b"}},
      {"a tab moves to the next stop", "a\tb", {0, 0, 300, 100}, kPiece, 20,
       {"0,0:a", "80,0:b"}},
      {"a tab on a stop moves to the next one", "abcdefgh\tb", {0, 0, 300, 100}, kPiece, 20,
       {"0,0:abcdefgh", "160,0:b"}},
      {"a leading tab", "\tb", {0, 0, 300, 100}, kPiece, 20, {"80,0:b"}},
      {"two tabs", "a\t\tb", {0, 0, 300, 100}, kPiece, 20, {"0,0:a", "160,0:b"}},
      {"tab stops count from the rectangle's left", "a\tb", {100, 0, 400, 100}, kPiece, 20,
       {"100,0:a", "180,0:b"}},
      {"with DT_RIGHT the stops still count from the left", "a\tb", {0, 0, 200, 100},
       kPiece | DT_RIGHT, 20, {"110,0:a", "190,0:b"}},
      {"without DT_EXPANDTABS a tab is a glyph", "a\tb", {0, 0, 300, 100}, kWb | kNoPrefix, 20,
       {"0,0:a\tb"}},
      {"a tab is not a break point, the blank after it is", "aaaa\tbb cc", {0, 0, 100, 100},
       kPiece, 40, {"0,0:aaaa", "80,0:bb", "0,20:cc"}},
      {"right-aligned number keeps its blanks", "1  ", {0, 0, 50, 100}, kNumber, 20,
       {"20,0:1  "}},
      {"each line is right-aligned by itself", "aaa bb", {0, 0, 40, 100}, kNumber, 40,
       {"10,0:aaa", "20,20:bb"}},
      {"an overlong word right-aligned starts at the left edge", "abcdef", {0, 0, 30, 100},
       kNumber, 20, {"0,0:abcdef"}},
      {"DT_CENTER centres each line", "ab", {0, 0, 60, 100}, kWb | DT_CENTER, 20, {"20,0:ab"}},
      {"&x underlines x", "a&bc", {0, 0, 100, 100}, kWb | kTabs, 20,
       {"0,0:a", "10,0:[b]", "20,0:c"}},
      {"&& draws one &", "a&&b", {0, 0, 100, 100}, kWb | kTabs, 20, {"0,0:a&b"}},
      {"a last lone & draws nothing", "ab&", {0, 0, 100, 100}, kWb | kTabs, 20, {"0,0:ab"}},
      {"a text of one & takes one empty line", "&", {0, 0, 100, 100}, kWb | kTabs, 20, {}},
      {"widths are those of the text as drawn", "a&&b c", {0, 0, 50, 100}, kWb | kTabs, 20,
       {"0,0:a&b c"}},
      {"DT_NOPREFIX draws every &", "a&b&&c", {0, 0, 100, 100}, kPiece, 20, {"0,0:a&b&&c"}},
      {"an empty string draws nothing and returns 0", "", {0, 0, 100, 100}, kPiece, 0, {}},
      {"an empty string without DT_NOPREFIX too", "", {0, 0, 100, 100}, 0x50, 0, {}},
      {"a blank takes one line", " ", {0, 0, 100, 100}, 0x50, 20, {"0,0: "}},
      {"lines below the rectangle are not drawn but counted", "a\rb\rc", {0, 0, 100, 30},
       kPiece, 60, {"0,0:a", "0,20:b"}},
      {"an empty rectangle draws nothing but measures", "ab cd", {0, 0, 0, 0}, kPiece, 40, {}},
      {"DT_EXTERNALLEADING adds E per line", "a\rb", {0, 0, 100, 100},
       kPiece | DT_EXTERNALLEADING, 44, {"0,0:a", "0,22:b"}},
      {"DT_SINGLELINE draws CR and LF as blanks", "a\r\nb c", {0, 0, 30, 100},
       kPiece | DT_SINGLELINE, 20, {"0,0:a  b c"}},
      {"DT_TABSTOP takes the tab size from bits 8-15", "a\tb", {0, 0, 300, 100},
       kTabs | DT_TABSTOP | (2u << 8), 20, {"0,0:a", "20,0:b"}},
  };
  CheckRows(f, rows);
}

// In code page 932 a break may fall between two double-byte characters without a blank: two of
// them are 40 wide, so at width 30 the second moves down. In "\x82&1" the & (0x26) is too low for
// a trail byte: the lead byte stands alone in 10 units, the & acts as a prefix and the 1 is
// underlined at x 10.
TEST(GdiDrawText, DoubleByteCharactersAreNeverSplit) {
  // The code page decides which bytes pair up, both in breaking and in measuring, so it is set
  // before any text is drawn.
  ASSERT_EQ(_setmbcp(932), 0);
  GdiFixture f;
  // "\x82\xA0" and "\x82\xA2" are double-byte characters of code page 932 (20 wide);
  // A lead byte before a byte below 0x40 ("&", CR) stands alone, 10 wide.
  const std::vector<Row> rows = {
      {"a line may break between double-byte characters", "\x82\xA0\x82\xA2", {0, 0, 30, 100},
       kPiece, 40, {"0,0:\x82\xA0", "0,20:\x82\xA2"}},
      {"and before one that follows a word", "ab\x82\xA0", {0, 0, 30, 100}, kPiece, 40,
       {"0,0:ab", "0,20:\x82\xA0"}},
      {"two that fit stay together", "\x82\xA0\x82\xA2", {0, 0, 40, 100}, kPiece, 20,
       {"0,0:\x82\xA0\x82\xA2"}},
      {"a character wider than the rectangle stays whole", "\x82\xA0", {0, 0, 10, 100}, kPiece,
       20, {"0,0:\x82\xA0"}},
      {"& after a lead byte is no trail byte but a prefix", "\x82&1", {0, 0, 100, 100}, kWb, 20,
       {"0,0:\x82", "10,0:[1]"}},
      {"and && after one is a plain &", "\x82&&1", {0, 0, 100, 100}, kWb, 20, {"0,0:\x82&1"}},
      {"a CR after a lead byte ends the line; the lead byte stands alone", "\x82\rb",
       {0, 0, 100, 100}, kPiece, 40, {"0,0:\x82", "0,20:b"}},
      {"so does CR LF", "a\x82\r\nb", {0, 0, 100, 100}, kPiece, 40, {"0,0:a\x82", "0,20:b"}},
      {"&x underlines the whole double-byte x", "&\x82\xA0z", {0, 0, 100, 100}, kWb, 20,
       {"0,0:[\x82\xA0]", "20,0:z"}},
      {"a double-byte character counts once before a tab", "\x82\xA0\tb", {0, 0, 300, 100},
       kPiece, 20, {"0,0:\x82\xA0", "80,0:b"}},
  };
  // The same font and checks as for single-byte text; x positions in the rows count 20 for a pair
  // and 10 for a byte standing alone.
  CheckRows(f, rows);
  // The trail byte of a drawn double-byte character advances 0, its lead byte 2W.
  ExpectAdvancesOfOneRun(f, "\x82\xA0x", {20, 0, 10});
  // Reached even when a row fails, since the helpers' fatal failures end only the helpers. Left at
  // 932, later tests would pair bytes they mean as single characters.
  _setmbcp(1252);
}

// Widths here count characters, not bytes: "ab\xC3\xA9" "cd" is six bytes but five characters, 50
// wide. It passes the edge at 40 and still stays whole, because an accented letter gives no break
// point. Ideographs do: two make 20 and fit, the third moves down.
TEST(GdiDrawText, Utf8CharactersAreNeverSplit) {
  ASSERT_EQ(_setmbcp(65001), 0);
  GdiFixture f;
  // On the test device a UTF-8 character is one character of W (10); a bad byte too.
  const std::string kanji = "\xE6\xBC\xA2", ji = "\xE5\xAD\x97";  // two CJK ideographs
  // The truncated "\xE2\x82" counts as two bad bytes of 10 each, so the text ends at 20 and the
  // tab goes to 80. Some literals are split because a following c would be read as part of the hex
  // escape.
  const std::vector<Row> rows = {
      {"an accented word is a word: no break inside it", "ab\xC3\xA9" "cd ef", {0, 0, 40, 100},
       kPiece, 40, {"0,0:ab\xC3\xA9" "cd", "0,20:ef"}},
      {"a line may break between wide characters", kanji + ji + kanji, {0, 0, 20, 100}, kPiece,
       40, {"0,0:" + kanji + ji, "0,20:" + kanji}},
      {"a 4-byte character wider than the rectangle stays whole", "\xF0\x9F\x98\x80",
       {0, 0, 5, 100}, kPiece, 20, {"0,0:\xF0\x9F\x98\x80"}},
      {"a bad byte before CR LF: the CR LF still ends the line", "a\xC3\r\nb", {0, 0, 100, 100},
       kPiece, 40, {"0,0:a\xC3", "0,20:b"}},
      {"a truncated sequence before a tab: the tab still jumps", "\xE2\x82\tb",
       {0, 0, 300, 100}, kPiece, 20, {"0,0:\xE2\x82", "80,0:b"}},
      {"&x underlines the whole UTF-8 x", "&\xC3\xA9z", {0, 0, 100, 100}, kWb, 20,
       {"0,0:[\xC3\xA9]", "10,0:z"}},
  };
  CheckRows(f, rows);
  // The first byte of a drawn character carries its advance, the others 0.
  ExpectAdvancesOfOneRun(f, "\xE2\x82\xACx\x80", {10, 0, 0, 10, 10});
  // Puts back the single-byte code page that the other tests count on.
  _setmbcp(1252);
}

// Repeats the basic layout with another font, colour and origin, so that a size, position or
// colour fixed to the defaults would show.
TEST(GdiDrawText, DrawsInTheSelectedFontAndColour) {
  GdiFixture f;
  f.Use("alt");  // W 12, H 24, E 4
  f.dc()->SetTextColor(RGB(200, 0, 0));
  RECT rect = {10, 5, 200, 100};
  // Two lines of H 24 give 48; E is 4 in this font but is not added without DT_EXTERNALLEADING.
  EXPECT_EQ(f.dc()->DrawText(CString("ab\rc"), &rect, kPiece), 48);
  auto runs = RunsOfDrawText(f.device().record(), 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->font, "alt");
  EXPECT_EQ(runs[0]->color, RGB(200, 0, 0));
  EXPECT_EQ(runs[0]->advances, (std::vector<int>{12, 12}));
  // The second line sits one font height below the rectangle's top, not below 0.
  EXPECT_EQ(runs[1]->y, 5 + 24);
  EXPECT_EQ(tarvel::testing::DrawnLines(f.device().record(), 0),
            (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(rect.left, 10) << "the rectangle is not changed without DT_CALCRECT";
  EXPECT_EQ(rect.bottom, 100);
  // ExpectOp counts all operations: SetTextColor took index 0 after the record was cleared, so the
  // call is at 1. RunsOfDrawText and DrawnLines count DrawText calls instead, which is why they
  // are given 0 for the same call.
  const auto* op = ExpectOp<DrawTextOp>(f.device().record(), 1);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->color, RGB(200, 0, 0));
  EXPECT_EQ(op->font, "alt");  rect = {0, 0, 300, 100};
  // The record is not cleared in between, so this is DrawText call 1. "a" ends at 12 and the tab
  // goes to 8 * 12 = 96, which leaves a gap between two runs on one line.
  f.dc()->DrawText("a\tb", -1, &rect, kPiece);
  EXPECT_EQ(tarvel::testing::DrawnLines(f.device().record(), 1),
            (std::vector<std::string>{"a|b"}))
      << "an expanded tab shows as a gap between runs";
}

// With DT_CALCRECT, DrawText changes only the right and bottom of the rectangle. In the first row
// the width is 45 - 5 = 40: "aaa bb" would take 60 and "bb cc" 50, so there are three lines. The
// widest is 30, giving right 35 and bottom 5 + 60 = 65. The overlong word takes 80, beyond the 40
// offered, and moves right out to 85.
TEST(GdiDrawText, CalcRectMeasuresWithoutDrawing) {
  GdiFixture f;
  f.Use("text");
  struct {
    const char* what;
    const char* text;
    LONG right;
    UINT format;
    RECT expected;
  } rows[] = {
      {"wrapped lines: the widest line and the height", "aaa bb cc", 45, kPiece | DT_CALCRECT,
       {5, 5, 35, 65}},
      {"an overlong word widens the rectangle", "abcdefgh", 45, kPiece | DT_CALCRECT,
       {5, 5, 85, 25}},
      {"an empty string", "", 45, kPiece | DT_CALCRECT, {5, 5, 5, 5}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The font is selected once, outside the loop, so each row has to clear the record itself.
    f.device().ClearRecord();
    // The bottom of 500 is far from every expected value, so a bottom left unset cannot pass.
    RECT rect = {5, 5, r.right, 500};
    int height = f.dc()->DrawText(r.text, -1, &rect, r.format);
    EXPECT_EQ(height, r.expected.bottom - r.expected.top);
    EXPECT_EQ(rect.left, r.expected.left);
    EXPECT_EQ(rect.top, r.expected.top);
    EXPECT_EQ(rect.right, r.expected.right);
    EXPECT_EQ(rect.bottom, r.expected.bottom);
    EXPECT_EQ(Count<TextRunOp>(f.device().record()), 0);
  }
}

// The rectangle is 10 high and the second line starts at 20. With clipping that line would be
// counted but not drawn; with DT_NOCLIP both lines reach the device.
TEST(GdiDrawText, NoClipHandsTheDeviceNoClip) {
  GdiFixture f;
  f.Use("text");
  RECT rect = {0, 0, 20, 10};
  EXPECT_EQ(f.dc()->DrawText("ab\rcd", -1, &rect, kPiece | DT_NOCLIP), 40);
  auto runs = RunsOfDrawText(f.device().record(), 0);
  ASSERT_EQ(runs.size(), 2u) << "the line below the rectangle is drawn too";
  // Only a clip far beyond any drawing is asked for; its exact bounds are left open.
  EXPECT_LT(runs[1]->clip.left, -1000000);
  EXPECT_GT(runs[1]->clip.bottom, 1000000);
}

// A null device context, rectangle or text returns 0 and must leave no DrawTextOp behind. A
// negative length is valid and means a text that ends at its NUL.
TEST(GdiDrawText, RejectsInvalidCalls) {
  GdiFixture f;
  RECT rect = {0, 0, 100, 100};
  EXPECT_EQ(DrawTextA(nullptr, "a", 1, &rect, kPiece), 0);
  EXPECT_EQ(DrawTextA(f.hdc(), "a", 1, nullptr, kPiece), 0);
  EXPECT_EQ(DrawTextA(f.hdc(), nullptr, 3, &rect, kPiece), 0);
  EXPECT_EQ(Count<DrawTextOp>(f.device().record()), 0);
  EXPECT_EQ(DrawTextA(f.hdc(), "ab\0cd", -1, &rect, kPiece), 20) << "-1: up to the NUL";
  EXPECT_EQ(DrawTextA(f.hdc(), "ab\0cd", -7, &rect, kPiece), 20) << "any negative length";
  // The refused calls recorded nothing, so call 1 is the one with length -7.
  auto runs = RunsOfDrawText(f.device().record(), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->text, "ab");
}

}  // namespace

// Word breaking on random text, checked against the rule rather than fixed outputs:
// joined with the blanks dropped at each break, the lines are the text; every line fits
// unless it is a single word; a line breaks only where the next word would pass the edge;
// only the last line of a paragraph may end in a blank.
TEST(GdiDrawText, WordBreakingHoldsOnRandomText) {
  // Widths that differ from letter to letter catch a layout that counts characters instead of
  // adding up widths. Letters without an entry of their own are 9 wide.
  tarvel::dev::TestFont uneven("uneven", 9);
  uneven.byteWidths['i'] = 3;
  uneven.byteWidths['W'] = 17;
  uneven.byteWidths[' '] = 5;
  GdiFixture f;
  f.AddFont(uneven);
  f.Use("uneven");
  // Adds up the widths independently of the device, so its numbers must change together with the
  // byteWidths above.
  auto widthOf = [](const std::string& s) {
    int w = 0;
    for (char c : s) w += c == 'i' ? 3 : c == 'W' ? 17 : c == ' ' ? 5 : 9;
    return w;
  };
  // Three of the seven characters are blanks, so runs of several blanks at a break come up often.
  // The -1 where it is indexed leaves out the closing NUL.
  const char alphabet[] = "aiW   \n";
  const unsigned seed = 4242;
  // The fixed seed gives the same texts on each run, so a failing round can be repeated; adding or
  // reordering calls of rng() changes every text after that point.
  std::mt19937 rng(seed);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    int len = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    int width = 1 + static_cast<int>(rng() % 90);  // an empty rectangle draws nothing
    SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " text \""
                                    << text << "\" width " << width);
    f.device().ClearRecord();
    // So tall that no line falls below the rectangle, where it would be counted but not drawn.
    RECT rect = {0, 0, width, 1000000};
    int height = DrawTextA(f.hdc(), text.data(), static_cast<int>(text.size()), &rect,
                           DT_WORDBREAK | DT_NOPREFIX);
    ASSERT_EQ(height % 20, 0);
    // Sized from the returned height, so a line that draws no run is still there as an empty
    // string and takes part in the walk below.
    std::vector<std::string> lines(static_cast<size_t>(height / 20));
    for (const TextRunOp* run : RunsOfDrawText(f.device().record(), 0)) {
      ASSERT_EQ(run->y % 20, 0);
      ASSERT_LT(run->y / 20, static_cast<int>(lines.size()));
      // Runs are joined by their y, so the check holds however many runs a line is drawn in.
      lines[run->y / 20] += run->text;
    }
    // Walk the text paragraph by paragraph, matching each line and the blanks after it.
    size_t pos = 0;
    size_t line = 0;
    for (;;) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string paragraph = text.substr(pos, end - pos);
      size_t p = 0;
      // The first pass runs even for an empty paragraph, because that takes a line too: "a\n" is
      // the paragraph "a" and an empty one, two lines and a height of 40.
      for (bool first = true; first || p < paragraph.size(); first = false) {
        ASSERT_LT(line, lines.size());
        const std::string& l = lines[line];
        // The line must be exactly the text at `p`, so nothing may be lost, added or moved except
        // the blanks skipped at a break.
        ASSERT_EQ(paragraph.compare(p, l.size(), l), 0) << "line " << line << " \"" << l << "\"";
        p += l.size();
        // `blanks` ends at the start of the next word, or at the paragraph's end if only blanks
        // are left.
        size_t blanks = p;
        while (blanks < paragraph.size() && paragraph[blanks] == ' ') ++blanks;
        bool last = blanks >= paragraph.size();
        // For a line of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so `visible`
        // is empty and fits any width.
        std::string visible = l.substr(0, l.find_last_not_of(' ') + 1);  // blanks may pass
        // Leading blanks belong to the first word, so the search for a separating blank starts at
        // the first letter: "  aa" is one word, "  aa i" is two.
        bool oneWord = visible.find(' ', visible.find_first_not_of(' ')) == std::string::npos;
        EXPECT_TRUE(widthOf(visible) <= width || oneWord) << "line " << line << " passes the edge";
        if (!last) {
          ASSERT_GT(blanks, p) << "a break inside a word";
          EXPECT_NE(l.back(), ' ') << "a line ends in a blank before a break";
          size_t wordEnd = paragraph.find(' ', blanks);
          if (wordEnd == std::string::npos) wordEnd = paragraph.size();
          // Measures the line, the dropped blanks and the next word together. For "aaa aa" that is
          // 27 + 5 + 18 = 50: a break after "aaa" is right at width 49 and wrong at 50.
          EXPECT_GT(widthOf(paragraph.substr(p - l.size(), wordEnd - (p - l.size()))), width)
              << "line " << line << " broke although the next word fits";
          // The next line starts at the next word, past the dropped blanks.
          p = blanks;
        } else {
          p = paragraph.size();
        }
        ++line;
      }
      // A text that ends in LF still gets a last, empty paragraph: `pos` then equals the text's
      // size, find returns npos, and the loop stops only after that paragraph is checked.
      if (end >= text.size()) break;
      pos = end + 1;
    }
    // The walk fails if lines run out; this catches the opposite, lines in the height that the
    // text does not account for.
    EXPECT_EQ(line, lines.size()) << "as many lines as the text makes";
  }
}
