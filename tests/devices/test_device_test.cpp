// The test device: its record of GDI calls, the stable dump, and the recording switches.
#include "platform/test_device.h"

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "support/record_matchers.h"

namespace {

using tarvel::dev::DrawTextOp;
using tarvel::dev::TextExtentOp;
using tarvel::dev::TextMetricsOp;
using tarvel::dev::TextRunOp;
using tarvel::testing::Count;
using tarvel::testing::GdiFixture;

// The calls that drawing a numbered line makes, as the dump shows them.
void DrawNumberedLine(CDC* dc, CFont* alt, CFont* text) {
  // The font selected on entry is kept so the last line can put it back. That restore is the
  // `SelectFont font=System` near the end of the expected dump.
  CFont* old = dc->SelectObject(alt);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  // Three characters of 12 units in `alt` give 36, which becomes both the right edge of the number
  // and the left edge of the text.
  SIZE gutter = dc->GetTextExtent("2  ", 3);
  dc->SelectObject(text);
  dc->SetTextColor(RGB(0, 0, 0));
  RECT number = {0, 0, gutter.cx, 40};
  // 0x852 is 0x850 plus DT_RIGHT: three characters of 10 units in `text` take 30 of the 36, so the
  // run starts at x = 6.
  dc->DrawText("1  ", 3, &number, 0x852);
  RECT line = {gutter.cx, 0, 200, 40};
  // Length -1 reads up to the terminating null. DT_EXPANDTABS moves `b` to the stop eight
  // characters of 10 units in, 36 + 80 = 116; the lone \r starts a second line at y = 20;
  // DT_NOPREFIX keeps the & as text.
  dc->DrawText("a\tb &x\r\"q\"\x01\xE9", -1, &line, 0x850);
  dc->SelectObject(old);
}

TEST(DevicesTestDevice, DumpsOneStableLinePerOp) {
  GdiFixture f;
  f.device().StartPage();
  CFont alt;
  CFont text;
  alt.CreatePointFont(100, "alt");
  text.CreatePointFont(100, "text");
  DrawNumberedLine(f.dc(), &alt, &text);
  f.device().EndPage();
  EXPECT_EQ(f.device().Dump(),
            "StartPage\n"
            "SelectFont font=alt\n"
            "GetTextMetrics font=alt -> 24\n"
            "GetTextExtent font=alt \"2  \" -> 36\n"
            "SelectFont font=text\n"
            "SetTextColor rgb(0,0,0)\n"
            "DrawText font=text rect=(0,0,36,40) fmt=0x852 -> 20 \"1  \"\n"
            "  TextRun font=text at=(6,0) clip=(0,0,36,40) \"1  \"\n"
            "DrawText font=text rect=(36,0,200,40) fmt=0x850 -> 40 "
            "\"a\\tb &x\\r\\\"q\\\"\\x01\\xE9\"\n"
            "  TextRun font=text at=(36,0) clip=(36,0,200,40) \"a\"\n"
            "  TextRun font=text at=(116,0) clip=(36,0,200,40) \"b &x\"\n"
            "  TextRun font=text at=(36,20) clip=(36,0,200,40) \"\\\"q\\\"\\x01\\xE9\"\n"
            "SelectFont font=System\n"
            "EndPage\n");
}

TEST(DevicesTestDevice, MeasuringAndEverythingCanBeLeftUnrecorded) {
  GdiFixture f;
  CFont alt;
  CFont text;
  alt.CreatePointFont(100, "alt");
  text.CreatePointFont(100, "text");
  f.device().SetRecordMeasuring(false);
  DrawNumberedLine(f.dc(), &alt, &text);
  const auto& record = f.device().record();
  EXPECT_EQ(Count<TextMetricsOp>(record), 0);
  EXPECT_EQ(Count<TextExtentOp>(record), 0);
  EXPECT_EQ(Count<DrawTextOp>(record), 2) << "drawing is still recorded";
  // One run for the number and three for the text, which the tab and the carriage return split.
  EXPECT_EQ(Count<TextRunOp>(record), 4);
  // The earlier drawing is still in the record, so without this the final check for an empty one
  // would fail.
  f.device().ClearRecord();
  f.device().SetRecording(false);
  DrawNumberedLine(f.dc(), &alt, &text);
  EXPECT_TRUE(f.device().record().empty());
}

TEST(DevicesTestDevice, UnknownFacesGetTheDeviceDefaults) {
  GdiFixture f(tarvel::dev::TestFont("", 7, 11, 1));
  CFont other;
  other.CreatePointFont(100, "no such face");
  f.dc()->SelectObject(&other);
  TEXTMETRIC tm;
  f.dc()->GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmAveCharWidth, 7);
  EXPECT_EQ(tm.tmHeight, 11);
  EXPECT_EQ(tm.tmExternalLeading, 1);
  EXPECT_EQ(f.device().Dump(),
            "SelectFont font=\"no such face\"\nGetTextMetrics font=\"no such face\" -> 11\n");
  CFont upper;
  upper.CreatePointFont(100, "ALT");  // faces are found whatever their ASCII case
  f.dc()->SelectObject(&upper);
  f.dc()->GetTextMetrics(&tm);
  EXPECT_EQ(tm.tmAveCharWidth, 12);
  // `other` and `upper` are declared after the fixture, so they are destroyed first, while its
  // device context still exists.
  f.Use("text");
}

}  // namespace
