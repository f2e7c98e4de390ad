// WrapFolioLine on the test device: where pieces break, what goes back, and the
// continuation flag.
#include "layout/wrap.h"

#include <gtest/gtest.h>

#include "host/registry.h"
#include "layout/layout_reference.h"
#include "layout/pagination.h"
#include "platform/mbcs.h"
#include "support/record_matchers.h"

namespace {

using tarvel::testing::Escaped;

// Runs WrapFolioLine over a table of single calls and then over repeated calls until the text is
// used up. The gutter and the continuation flag reach the function through the globals
// g_nGutterWidth and g_bContinuation, so each call is preceded by setting them. The function
// returns the piece and leaves the remaining text in the string it was given. Both tests put the
// globals back at the end, and the table test also the code page, because these outlive a test.
struct WrapCase {
  const char* what;
  const char* text;
  // The limit that gutter plus line must stay below; an equal width does not fit. CR and LF count
  // 10 each: "ab\r\n" with gutter 20 measures 20 + 40 = 60 and fits in 61. Tabs are added from the
  // gutter's end: "ab\tc\r\n" reaches 80 at the tab and 110 at its end, so with gutter 30 it needs
  // 140 and is split at 139.
  int width;
  int gutter;
  bool continuationBefore;
  // The returned text, which need not match the source byte for byte: "ab\r\rcd\r\n" gives
  // "ab\r\n", with one LF standing in for the second CR.
  const char* piece;
  // What the call leaves in its text argument. It can hold a byte the source lacked: "abcdef\rgh"
  // cut after "abc" leaves "def\r\ngh".
  const char* rest;
  // True in the rows where part of the line goes back. Where the line goes out whole, the flag
  // keeps the value of continuationBefore, true or false.
  bool continuationAfter;
  // Rows that leave this out run in the single-byte page. The multi-byte rows name 932 or 65001,
  // since the same bytes divide into characters differently there.
  int codePage = 1252;
};

// Every byte of the font "text" advances 10; a double-byte character 20; tab stops lie
// every 80 from the start of the piece.
const WrapCase kCases[] = {
    {"a line that fits with one unit to spare comes whole with CR LF", "ab\r\nnext", 41, 0, false,
     "ab\r\n", "next", false},
    {"a fitting line leaves the flag as it was", "ab\r\n", 41, 0, true, "ab\r\n", "", true},
    {"the gutter counts in", "ab\r\n", 61, 20, false, "ab\r\n", "", false},
    {"a line exactly as wide as the width does not fit; cutting it would leave only the LF, "
     "so the piece takes the whole line",
     "ab\r\n", 40, 0, false, "ab\r\n", "", false},
    {"a word that ends exactly at the width goes back with the rest of the line", "aa bb\r\n", 70,
     0, false, "aa ", "bb\r\n", true},
    {"every word fits but the CR LF does not: the line's end is not put back alone to make an "
     "empty line",
     "ab;\r\nnext", 41, 0, false, "ab;\r\n", "next", false},
    {"the same after a blank, a tab, and with a lone CR after the line", "ab \r\r", 41, 0, false,
     "ab \r\n", "", false},
    {"a word that holds the CR LF still goes back whole", "a bc\r\n", 41, 0, false, "a ",
     "bc\r\n", true},
    {"words keep their delimiters: full stop and colon stay at the end of the piece",
     "a.b:c;d e\r\n", 50, 0, false, "a.b:", "c;d e\r\n", true},
    {"a statement breaks after its semicolon", "x:=1;y:=2;\r\n", 60, 0, false, "x:=1;", "y:=2;\r\n",
     true},
    {"a word wider than the line is cut after its longest start that fits", "abcdefghij\r\n", 55, 0,
     false, "abcde", "fghij\r\n", true},
    {"the cut counts the gutter in", "abcdefghij\r\n", 55, 20, false, "abc", "defghij\r\n", true},
    {"the rest of a cut word goes back with the rest of its line", "abcdefgh ij\r\n", 45, 0, false,
     "abcd", "efgh ij\r\n", true},
    {"the last line without CR gets no LF", "abc", 31, 0, false, "abc", "", false},
    {"the last word of a last line without CR goes back when words are placed", "ab cd", 45, 0,
     false, "ab ", "cd", true},
    {"the last line without CR, one word alone, is cut", "abcdef", 35, 0, false, "abc", "def",
     true},
    {"CR CR: both CRs go with the line", "ab\r\rcd\r\n", 100, 0, false, "ab\r\n", "cd\r\n", false},
    {"CR and an ordinary character: only the CR goes, the piece still ends in CR LF", "ab\rcd\r\n",
     100, 0, false, "ab\r\n", "cd\r\n", false},
    {"CR and an ordinary character, line cut: the LF goes back with the rest", "abcdef\rgh", 35, 0,
     false, "abc", "def\r\ngh", true},
    {"an empty line fits", "\r\n", 21, 0, false, "\r\n", "", false},
    {"an empty text gives an empty piece and leaves the flag", "", 100, 0, true, "", "", true},
    {"a tab is measured to its stop: the line does not fit although its bytes would", "ab\tc\r\n",
     105, 0, false, "ab\t", "c\r\n", true},
    {"tab stops count from the end of the gutter", "ab\tc\r\n", 139, 30, false, "ab\t", "c\r\n",
     true},
    {"and the same line fits one unit wider", "ab\tc\r\n", 141, 30, false, "ab\tc\r\n", "", false},
    {"a tab exactly on a stop goes to the next one", "abcdefgh\tx\r\n", 190, 0, false, "abcdefgh\t",
     "x\r\n", true},
    {"a tab in a later word is measured at its place in the piece", "a bcdefg\th\r\n", 170, 0,
     false, "a bcdefg\t", "h\r\n", true},
    {"not even the first byte fits beside the gutter: the first character goes alone", "abc\r\n",
     35, 30, false, "a", "bc\r\n", true},
    {"the width is not even the gutter's: the first character still goes", "ab\r\n", 0, 30, false,
     "a", "b\r\n", true},
    {"a cut after a lead byte moves back one byte", "\x88\x9f\x88\x9f\r\n", 35, 0, false,
     "\x88\x9f", "\x88\x9f\r\n", true, 932},
    {"a cut after a word's first byte, a lead byte, moves one byte on",
     "\x88\x9f"
     "ab\r\n",
     15, 0, false, "\x88\x9f", "ab\r\n", true, 932},
    {"a double-byte character is measured as one character", "\x88\x9f\r\n", 41, 0, false,
     "\x88\x9f\r\n", "", false, 932},
    {"a byte below 0x40 is never a trail byte: a ';' after a lead byte is a delimiter",
     "\x88\x3b"
     "abcdef;\r\n",
     65, 0, false,
     "\x88\x3b", "abcdef;\r\n", true, 932},
    {"a line ending in a lone lead byte keeps its CR LF", "ab\x88\r\ncd\r\n", 100, 0, false,
     "ab\x88\r\n", "cd\r\n", false, 932},
    {"a Latin-1 letter before CR LF in 932 ends its line too", "caf\xE9\r\nx\r\n", 100, 0,
     false, "caf\xE9\r\n", "x\r\n", false, 932},
    {"a lone lead byte and the blank after it are cut apart like single bytes",
     "a\x88 bcdefgh\r\n", 45, 0, false, "a\x88 ", "bcdefgh\r\n", true, 932},
    {"a cut never parts the bytes of a UTF-8 character", "\xC3\xA9\xC3\xA9\xC3\xA9\r\n", 25,
     0, false, "\xC3\xA9\xC3\xA9", "\xC3\xA9\r\n", true, 65001},
    {"a 4-byte character that does not fit at all goes whole", "\xF0\x9F\x98\x80x\r\n", 5, 0,
     false, "\xF0\x9F\x98\x80", "x\r\n", true, 65001},
    {"a UTF-8 character is measured as one character", "\xE6\xBC\xA2\xE5\xAD\x97\r\n", 41,
     0, false, "\xE6\xBC\xA2\xE5\xAD\x97\r\n", "", false, 65001},
    {"a bad byte before CR LF keeps the line end", "ab\xC3\r\ncd\r\n", 100, 0, false,
     "ab\xC3\r\n", "cd\r\n", false, 65001},
    {"a truncated sequence and the blank after it are cut apart like single bytes",
     "a\xE2\x82 bcdefgh\r\n", 45, 0, false, "a\xE2\x82 ", "bcdefgh\r\n", true, 65001},
};

TEST(LayoutWrap, Cases) {
  tarvel::testing::GdiFixture gdi;
  // The widths in the table hold only for this font, so it must be selected before the first row
  // is measured.
  gdi.Use("text");
  for (const WrapCase& row : kCases) {
    SCOPED_TRACE(row.what);
    // Set for every row, the default ones too; otherwise a row after a 932 or 65001 row would be
    // measured under its predecessor's page.
    _setmbcp(row.codePage);
    g_nGutterWidth = row.gutter;
    g_bContinuation = row.continuationBefore ? TRUE : FALSE;
    // A fresh string for each row, because the call shortens it in place.
    CString text(row.text);
    CString piece = WrapFolioLine(gdi.dc(), text, row.width);
    EXPECT_EQ(Escaped(piece), Escaped(row.piece));
    EXPECT_EQ(Escaped(text), Escaped(row.rest));
    // Comparing with FALSE turns the BOOL into a bool, so a nonzero value other than TRUE still
    // counts as set.
    EXPECT_EQ(g_bContinuation != FALSE, row.continuationAfter);
  }
  // The row checks are EXPECTs, which do not leave the test, so a failing row still gets as far as
  // this reset.
  _setmbcp(1252);
  g_nGutterWidth = 0;
  g_bContinuation = FALSE;
}

// Guards the loops that call WrapFolioLine until the text is empty: a call that took nothing would
// keep such a loop running forever.
TEST(LayoutWrap, EveryCallShortensTheText) {
  // Widths down to nothing and gutters wider than the line: the text always shrinks.
  tarvel::testing::GdiFixture gdi;
  gdi.Use("text");
  const char* texts[] = {"alpha beta\tgamma.delta:epsilon;\r\n\r\nzeta", "\r\n\r\n", "x",
                         "\t\t\t\r\n", "a\rb\r\rc"};
  for (const char* source : texts) {
    // With gutters up to 40, many of these pairs leave no room at all: width 10 beside gutter 40
    // is 30 short. A piece must come out even then.
    for (int width : {-50, 0, 5, 10, 25, 60}) {
      for (int gutter : {0, 10, 40}) {
        SCOPED_TRACE(testing::Message()
                     << Escaped(source) << " width " << width << " gutter " << gutter);
        g_nGutterWidth = gutter;
        CString text(source);
        for (int calls = 0; !text.IsEmpty(); ++calls) {
          // The longest text has under 40 bytes, so 100 calls are ample; reaching the limit means
          // the text has stopped shrinking.
          ASSERT_LT(calls, 100);
          int before = text.GetLength();
          // Cleared before each call, so every piece starts from the same flag whatever the
          // previous call left in it.
          g_bContinuation = FALSE;
          CString piece = WrapFolioLine(gdi.dc(), text, width);
          EXPECT_FALSE(piece.IsEmpty());
          // What goes back may spell out the LF after a CR; it never grows otherwise.
          ASSERT_LE(text.GetLength(), before);
          // The length can stay equal when one byte goes out and one LF comes in: "ab\rc" giving
          // up only "a" leaves "b\r\nc", four bytes before and after. The check then asks for an
          // LF somewhere in the rest.
          if (text.GetLength() == before) {
            ASSERT_NE(text.Find('\n'), -1);
          }
        }
      }
    }
  }
  g_nGutterWidth = 0;
  g_bContinuation = FALSE;
}

}  // namespace
