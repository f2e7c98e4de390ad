// GDI objects and measuring on the test device: device contexts and CDC::FromHandle, font
// selection, text colour, text metrics and the extent calls.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "support/record_matchers.h"

namespace {

using tarvel::dev::SelectFontOp;
using tarvel::dev::TestDevice;
using tarvel::dev::TestFont;
using tarvel::dev::TextExtentExOp;
using tarvel::dev::TextExtentOp;
using tarvel::dev::TextRunOp;
using tarvel::testing::Count;
using tarvel::testing::ExpectOp;
using tarvel::testing::GdiFixture;
using tarvel::testing::RunsOfDrawText;

// A handle and its CDC belong together one to one until the context is deleted. After that the
// handle must be refused wherever it is used: a second delete gives false, the lookups give null
// and SetTextColor gives CLR_INVALID.
TEST(GdiObjects, OneCdcPerDeviceContext) {
  TestDevice device;
  HDC a = tarvel::CreateDeviceContext(&device);
  HDC b = tarvel::CreateDeviceContext(&device);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CDC::FromHandle(a), CDC::FromHandle(a));
  EXPECT_NE(CDC::FromHandle(a), CDC::FromHandle(b));
  EXPECT_EQ(CDC::FromHandle(a)->GetSafeHdc(), a);
  EXPECT_EQ(tarvel::DeviceOf(a), &device);
  EXPECT_EQ(tarvel::CreateDeviceContext(nullptr), nullptr);
  EXPECT_TRUE(tarvel::DeleteDeviceContext(a));
  EXPECT_FALSE(tarvel::DeleteDeviceContext(a)) << "a handle is dead once deleted";
  EXPECT_EQ(CDC::FromHandle(a), nullptr);
  EXPECT_EQ(SetTextColor(a, 0), CLR_INVALID);
  EXPECT_EQ(tarvel::DeviceOf(a), nullptr);
  tarvel::DeleteDeviceContext(b);
}

// Realised fonts are counted by device, not by device context. A change that kept them with the
// context would raise the counts here and fail.
TEST(GdiObjects, FontsAreRealisedOncePerDevice) {
  TestDevice device;
  HDC a = tarvel::CreateDeviceContext(&device);
  HDC b = tarvel::CreateDeviceContext(&device);
  CFont font;
  font.CreatePointFont(100, "text");
  HGDIOBJ oldA = SelectObject(a, font);
  HGDIOBJ oldB = SelectObject(b, font);
  // The stock font that both contexts started with is not in the count yet; it is realised only
  // when it is selected again below.
  EXPECT_EQ(device.realizedFonts(), 1) << "two device contexts share the device's fonts";
  SelectObject(a, oldA);
  SelectObject(b, oldB);
  SelectObject(a, font);
  SelectObject(b, font);
  EXPECT_EQ(device.realizedFonts(), 2) << "the font and the stock font, each once";
  // Selecting a font that is already realised must leave it usable, so b is measured as well: two
  // characters of 10.
  SIZE size;
  GetTextExtentPoint32A(b, "ab", 2, &size);
  EXPECT_EQ(size.cx, 20);
  // The stock font goes back in before `font` is destroyed, so no context is left holding a
  // deleted font.
  SelectObject(a, oldA);
  SelectObject(b, oldB);
  TestDevice other;
  HDC c = tarvel::CreateDeviceContext(&other);
  SelectObject(c, font);
  EXPECT_EQ(other.realizedFonts(), 1) << "another device realises it anew";
  // `oldA` came from another context, but it is the stock font, which any context can take.
  SelectObject(c, oldA);
  for (HDC h : {a, b, c}) tarvel::DeleteDeviceContext(h);
}

// Code that saves the old font and selects it back later relies on a non-null result from the
// first call on. Only a null argument gives null.
TEST(GdiObjects, SelectObjectReturnsTheDisplacedFontNeverNull) {
  GdiFixture f;
  CFont text;
  CFont alt;
  ASSERT_TRUE(text.CreatePointFont(100, "text"));
  ASSERT_TRUE(alt.CreatePointFont(100, "alt"));
  CDC* dc = f.dc();
  CFont* first = dc->SelectObject(&text);
  ASSERT_NE(first, nullptr) << "a fresh device context holds the stock font";
  EXPECT_EQ(first->GetSafeHandle(), GetStockObject(SYSTEM_FONT));
  LOGFONT lf;
  ASSERT_EQ(first->GetLogFont(&lf), static_cast<int>(sizeof lf));
  EXPECT_STREQ(lf.lfFaceName, "System");
  // The very CFont object comes back, not a new wrapper around the same handle, so comparing
  // pointers works.
  EXPECT_EQ(dc->SelectObject(&alt), &text) << "the CFont that made the font";
  EXPECT_EQ(dc->SelectObject(&alt), &alt) << "selecting it again displaces itself";
  EXPECT_EQ(dc->SelectObject(first), &alt);
  // A null font is refused and leaves the selection alone; the count of four below shows that it
  // is not recorded either.
  EXPECT_EQ(dc->SelectObject(nullptr), nullptr);
  EXPECT_EQ(SelectObject(f.hdc(), nullptr), nullptr);
  const auto& record = f.device().record();
  // The four are text, alt, alt again and the stock font: selecting the font that is already
  // selected is recorded like any other selection.
  ASSERT_EQ(Count<SelectFontOp>(record), 4);
  EXPECT_EQ(ExpectOp<SelectFontOp>(record, 0)->font, "text");
  EXPECT_EQ(ExpectOp<SelectFontOp>(record, 3)->font, "System");
}

TEST(GdiObjects, FontDeletedWhileSelectedStaysUsableUntilReplaced) {
  GdiFixture f;
  // Keeps the raw handle beyond the life of the CFont, to show what is left of the font once its
  // owner is gone.
  HFONT font = nullptr;
  {
    CFont temporary;
    temporary.CreatePointFont(100, "alt");
    f.dc()->SelectObject(&temporary);
    font = temporary;
  }  // the CFont deletes its font here
  EXPECT_EQ(CFont::FromHandle(font), nullptr) << "the handle is dead";
  TEXTMETRIC tm;
  ASSERT_TRUE(f.dc()->GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 24) << "the device context still measures with it";
  // The displaced font has no live handle any more, yet the result must not be null, or callers
  // would take it for a failure.
  EXPECT_NE(SelectObject(f.hdc(), GetStockObject(SYSTEM_FONT)), nullptr);
  // The handle died with the CFont, so a second delete has nothing to delete and reports false.
  EXPECT_FALSE(DeleteObject(font));
  // Deleting a stock object reports success without doing it; the lookup after it still finds the
  // font.
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT))) << "stock objects are kept";
  EXPECT_NE(CFont::FromHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT))), nullptr);
}

TEST(GdiObjects, FontsKeepTheirLogFont) {
  GdiFixture f;
  CFont byPoints;
  ASSERT_TRUE(byPoints.CreatePointFont(100, "Courier New", f.dc()));
  LOGFONT lf;
  byPoints.GetLogFont(&lf);
  // The size is given in tenths of a point: 100 is 10 pt, and 10 * 600 / 72 = 83.3, rounded to 83.
  // A negative lfHeight means the em height and not the cell height.
  EXPECT_EQ(lf.lfHeight, -83) << "10 pt at 600 dpi, as an em height";
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  // The font created first stays in place; the second call is refused instead of replacing it.
  EXPECT_FALSE(byPoints.CreatePointFont(120, "x")) << "a CFont holds one font";
  CFont made;
  // After FW_BOLD come italic and underline, both 1, then strikeout, 0. The underline is what the
  // metrics and the drawn run are checked for below.
  ASSERT_TRUE(made.CreateFont(-40, 0, 0, 0, FW_BOLD, 1, 1, 0, 0, 0, 0, 0, 0, "alt"));
  made.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -40);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(CFont::FromHandle(made), &made);
  f.dc()->SelectObject(&made);
  TEXTMETRIC tm;
  f.dc()->GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmUnderlined, 1);
  RECT rect = {0, 0, 100, 100};
  f.dc()->DrawText("ab", 2, &rect, DT_NOPREFIX);
  auto runs = RunsOfDrawText(f.device().record(), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0]->underline) << "an underlined font underlines every run";
  // `made` is destroyed before the fixture, so the context gets the stock font back first.
  f.dc()->SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
}

// Each setter returns the value it replaces, so a caller can put it back.
TEST(GdiObjects, TextColourAndBackgroundModeReturnThePrevious) {
  GdiFixture f;
  CDC* dc = f.dc();
  EXPECT_EQ(dc->GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(dc->SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(dc->SetTextColor(RGB(0, 0, 0)), RGB(1, 2, 3));
  EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
  EXPECT_EQ(dc->SetBkMode(OPAQUE), TRANSPARENT);
  // A refused mode returns 0 and leaves OPAQUE in force.
  EXPECT_EQ(dc->SetBkMode(7), 0) << "not a mode";
  EXPECT_EQ(dc->GetBkMode(), OPAQUE);
  // Only changes that took effect are recorded: the getters and the refused mode leave no line.
  EXPECT_EQ(f.device().Dump(),
            "SetTextColor rgb(1,2,3)\nSetTextColor rgb(0,0,0)\nSetBkMode OPAQUE\n");
}

// The font "wide" is made with W 7, H 33 and E 0. In these rows the descent is a fifth of the
// height rounded down and the ascent is the rest: 33 gives 6 and 27. The one wide letter M raises
// the maximum to 15 and leaves the average at 7.
TEST(GdiObjects, TextMetricsOfTheTestFonts) {
  TestFont wide("wide", 7, 33, 0);
  wide.byteWidths['M'] = 15;
  GdiFixture f;
  f.AddFont(wide);
  struct {
    const char* face;
    LONG height, ascent, descent, external, ave, max;
  } rows[] = {
      {"text", 20, 16, 4, 2, 10, 10},
      {"alt", 24, 20, 4, 4, 12, 12},
      {"wide", 33, 27, 6, 0, 7, 15},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.face);
    f.Use(r.face);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetricsA(f.hdc(), &tm));
    EXPECT_EQ(tm.tmHeight, r.height);
    EXPECT_EQ(tm.tmAscent, r.ascent);
    EXPECT_EQ(tm.tmDescent, r.descent);
    EXPECT_EQ(tm.tmExternalLeading, r.external);
    EXPECT_EQ(tm.tmAveCharWidth, r.ave);
    EXPECT_EQ(tm.tmMaxCharWidth, r.max);
  }
  EXPECT_EQ(GetDeviceCaps(f.hdc(), LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(f.hdc(), LOGPIXELSX), 600);
}

// The extent is the sum over characters as the code page cuts them, each control character being a
// glyph. In "narrow", "\x82i" is 10 + 4 = 14 in code page 1252 but one pair of 20 in 932, where
// the i's own width no longer counts. "i\x82\r\n" is 4 + 10 + 10 + 10 = 34, and the bad UTF-8
// bytes in "\xE6\xBC\ti" give 10 + 10 + 3 + 4 = 27.
TEST(GdiExtent, SumsTheAdvancesOfEveryByte) {
  TestFont narrow("narrow");
  narrow.byteWidths['i'] = 4;
  narrow.byteWidths['\t'] = 3;
  GdiFixture f;
  f.AddFont(narrow);
  struct {
    const char* what;
    const char* face;
    std::string text;
    int cp;
    LONG cx;
  } rows[] = {
      {"every byte W", "text", "2  ", 1252, 30},
      {"a tab is one glyph, not expanded", "text", "a\tb", 1252, 30},
      {"a tab with a width of its own", "narrow", "a\tb", 1252, 23},
      {"CR and LF are glyphs too", "text", "a\r\n", 1252, 30},
      {"bytes with their own width", "narrow", "iiM", 1252, 18},
      {"empty", "text", "", 1252, 0},
      {"a double-byte character is one character of 2W", "text", "\x82\xA0z", 932, 30},
      {"a lead byte at the end counts alone", "text", "z\x82", 932, 20},
      {"in code page 1252 a lead byte value is a character", "narrow", "\x82i", 1252, 14},
      {"a lead byte's pair is one character of 2W", "narrow", "\x82i", 932, 20},
      {"a byte below 0x40 is no trail byte: the lead byte counts alone, the tab as its own",
       "narrow", "\x82\t", 932, 13},
      {"and a lead byte before CR LF counts alone", "narrow", "i\x82\r\n", 932, 34},
      {"a UTF-8 character is one character of W", "text", "\xC2\xB0" "C", 65001, 20},
      {"a CJK and a 4-byte character too", "text", "\xE6\xBC\xA2\xF0\x9F\x98\x80", 65001, 20},
      {"each bad UTF-8 byte is a character with its byte's width", "narrow", "\xE6\xBC\ti",
       65001, 27},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    f.Use(r.face);
    // No row expects -1, so a size that was never written fails.
    SIZE size = {-1, -1};
    ASSERT_TRUE(GetTextExtentPoint32A(f.hdc(), r.text.data(), static_cast<int>(r.text.size()),
                                      &size));
    EXPECT_EQ(size.cx, r.cx);
    // The height is that of the font, also for the empty text.
    EXPECT_EQ(size.cy, 20);
    const auto* op = ExpectOp<TextExtentOp>(f.device().record(), 0);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->text, r.text);
    EXPECT_EQ(op->cx, r.cx);
    EXPECT_EQ(op->font, r.face);
  }
  _setmbcp(1252);
  SIZE size;
  // Unlike DrawText, the extent call does not take a negative length as "up to the NUL"; it fails.
  EXPECT_FALSE(GetTextExtentPoint32A(f.hdc(), "a", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32A(f.hdc(), "a", 1, nullptr));
  EXPECT_FALSE(GetTextExtentPoint32A(nullptr, "a", 1, &size));
  EXPECT_EQ(f.dc()->GetTextExtent(CString("abcd")).cx, 40);
}

// `dx` has one entry per byte, the extent from the start to the end of the character that the byte
// belongs to, and is filled beyond the fit as well. `fit` counts bytes: two pairs at a limit of 30
// end at 20 and 40, so one pair fits and the fit is 2.
TEST(GdiExtent, ExtentExGivesTheFitAndEveryPrefix) {
  GdiFixture f;
  struct {
    const char* what;
    std::string text;
    int cp;
    int maxExtent;
    int fit;
    std::vector<int> dx;
  } rows[] = {
      {"two of four fit", "abcd", 1252, 25, 2, {10, 20, 30, 40}},
      {"an exact fit fits", "abcd", 1252, 40, 4, {10, 20, 30, 40}},
      {"nothing fits a negative width", "ab", 1252, -1, 0, {10, 20}},
      {"a tab is one glyph", "\tb", 1252, 100, 2, {10, 20}},
      {"a double-byte character fits whole or not at all", "\x82\xA0\x82\xA2", 932, 30, 2,
       {20, 20, 40, 40}},
      {"both bytes carry the extent after the character", "a\x82\xA0", 932, 100, 3,
       {10, 30, 30}},
      {"a lead byte before a CR is a character of its own, and so is the CR", "\x82\r\n", 932,
       15, 1, {10, 20, 30}},
      {"every byte of a UTF-8 character carries the extent after it", "a\xE2\x82\xAC" "b", 65001,
       25, 4, {10, 20, 20, 20, 30}},
      {"a truncated sequence is a character per byte", "\xE2\x82", 65001, 15, 1, {10, 20}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    f.Use("text");
    int n = static_cast<int>(r.text.size());
    int fit = -1;
    // Filled with -1, so an entry the call skips shows up in the comparison.
    std::vector<int> dx(r.text.size(), -1);
    SIZE size;
    ASSERT_TRUE(GetTextExtentExPointA(f.hdc(), r.text.data(), n, r.maxExtent, &fit, dx.data(),
                                      &size));
    EXPECT_EQ(fit, r.fit);
    EXPECT_EQ(dx, r.dx);
    // back() needs at least one byte, so a row with an empty text cannot be added here.
    EXPECT_EQ(size.cx, r.dx.back());
    SIZE plain;
    GetTextExtentPoint32A(f.hdc(), r.text.data(), n, &plain);
    EXPECT_EQ(plain.cx, size.cx) << "the same widths as GetTextExtentPoint32A";
    // The extent-ex call was made first after the record was cleared, so it is at index 0, before
    // the plain call.
    const auto* op = ExpectOp<TextExtentExOp>(f.device().record(), 0);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->fit, r.fit);
    EXPECT_EQ(op->maxExtent, r.maxExtent);
  }
  _setmbcp(1252);
  SIZE size;
  // A limit of 0 lets nothing fit, yet the size still covers the whole text, 30.
  EXPECT_TRUE(GetTextExtentExPointA(f.hdc(), "abc", 3, 0, nullptr, nullptr, &size))
      << "both outputs may be null";
  EXPECT_EQ(size.cx, 30);
}

// Layout measures a line as DrawText will draw it: the extent of each character, a tab
// taken to the next stop of 8 average widths from the line's start. A line it judges to
// fit (width <= rectangle width) must come out of DrawText as one line, ending where the
// measure said.
TEST(GdiExtent, LayoutStyleMeasureAgreesWithDrawText) {
  TestFont uneven("uneven", 9);
  uneven.byteWidths['i'] = 3;
  uneven.byteWidths['W'] = 17;
  // The tab as a glyph has no width here, so only the jump to the next stop can move the text
  // after it.
  uneven.byteWidths['\t'] = 0;
  uneven.byteWidths[' '] = 5;
  GdiFixture f;
  f.AddFont(uneven);
  f.Use("uneven");
  TEXTMETRIC tm;
  GetTextMetricsA(f.hdc(), &tm);
  // 8 * 9 = 72 in this font; the wider W does not change the stops.
  const int stop = 8 * tm.tmAveCharWidth;
  const char alphabet[] = "aiW \t.;:";
  unsigned seed = 20261222;
  std::mt19937 rng(seed);
  // Each character is measured by a call of its own, and only the drawing is looked at, so those
  // calls are kept out of the record.
  f.device().SetRecordMeasuring(false);
  for (int round = 0; round < 500; ++round) {
    std::string line;
    int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) line += alphabet[rng() % (sizeof alphabet - 1)];
    int x = 0;
    for (char c : line) {
      if (c == '\t') {
        // Goes to the next stop strictly to the right: from 0 to 72, from 72 to 144, from 80 also
        // to 144.
        x = (x / stop + 1) * stop;
      } else {
        SIZE s;
        // One byte at a time is enough because the alphabet has only single-byte characters; pairs
        // would have to be measured together.
        GetTextExtentPoint32A(f.hdc(), &c, 1, &s);
        x += s.cx;
      }
    }
    int width = x + static_cast<int>(rng() % 3);  // fits, sometimes with room to spare
    SCOPED_TRACE(testing::Message() << "seed " << seed << " round " << round << " line \""
                                    << line << "\" width " << width);
    f.device().ClearRecord();
    // Starting at 50 shows that DrawText counts its stops from the rectangle's left, as the
    // measure counts them from the line's start.
    RECT rect = {50, 0, 50 + width, 100};
    int height = DrawTextA(f.hdc(), line.data(), static_cast<int>(line.size()), &rect, 0x850);
    // An empty line has length 0, for which DrawText returns 0 instead of one line's height.
    EXPECT_EQ(height, line.empty() ? 0 : 20);
    auto runs = RunsOfDrawText(f.device().record(), 0);
    for (const TextRunOp* run : runs) EXPECT_EQ(run->y, 0);
    // A tab draws no run of its own. A line of tabs alone has no runs, and after a closing tab the
    // last run ends before `x`, so there the end cannot be compared.
    if (!runs.empty() && line.back() != '\t') {
      EXPECT_EQ(runs.back()->Right(), 50 + x);
    }
  }
}

}  // namespace
