// The test device: fonts with deterministic metrics, chosen by face name, and a record of
// every call that the GDI layer makes on it, as typed ops with a stable one-line dump.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/device.h"

namespace tarvel::dev {

/// Metrics of a test font, in logical units. Its TEXTMETRIC: tmHeight H, tmAscent
/// H - H/5, tmDescent H/5, tmInternalLeading 0, tmExternalLeading E, tmAveCharWidth W,
/// tmMaxCharWidth the largest single-byte advance. Every byte advances W unless
/// `byteWidths` gives it its own width; a double-byte character advances 2W, a UTF-8
/// character of several bytes W (East Asian wide ones and combining marks too, which the
/// cairo device measures 0: widths stay easy to state, and the layout's rules do not depend
/// on them). In UTF-8 a bad byte is a byte like any other.
struct TestFont {
  TestFont() = default;
  explicit TestFont(std::string faceName, int w = 10, int h = 20, int e = 2)
      : face(std::move(faceName)), width(w), height(h), externalLeading(e) {}

  std::string face;  ///< the face name it is found by (ASCII case ignored)
  int width = 10;            ///< W
  int height = 20;           ///< H
  int externalLeading = 2;   ///< E
  std::map<unsigned char, int> byteWidths;  ///< single bytes with their own advance
};

// ---- The record: one struct per op, in one list. ----
// `font` is always the face name of the font selected in the device context at the call.

struct SelectFontOp {
  std::string font;
};
struct SetTextColorOp {
  COLORREF color = 0;
};
struct SetBkModeOp {
  int mode = 0;
};
struct TextMetricsOp {
  std::string font;
  int height = 0;  ///< the tmHeight given back
};
struct TextExtentOp {
  std::string font;
  std::string text;
  int cx = 0;
};
struct TextExtentExOp {
  std::string font;
  std::string text;
  int maxExtent = 0;
  int fit = 0;
  int cx = 0;
};
/// A DrawText call; the TextRunOps it drew follow it in the record.
struct DrawTextOp {
  std::string font;
  std::string text;  ///< as the caller gave it, prefixes unresolved
  RECT rect = {};    ///< as the caller gave it
  UINT format = 0;
  COLORREF color = 0;
  int result = 0;    ///< the height DrawText returned
};
/// One run of text drawn on one line.
struct TextRunOp {
  std::string font;
  int x = 0;  ///< left of the first cell
  int y = 0;  ///< top of the cell
  std::string text;
  std::vector<int> advances;  ///< per byte, as drawn (a trail byte 0)
  RECT clip = {};
  COLORREF color = 0;
  bool underline = false;
  /// Left edge after the run: x plus the advances.
  int Right() const;
};
struct StartPageOp {};
struct EndPageOp {};

using Op = std::variant<SelectFontOp, SetTextColorOp, SetBkModeOp, TextMetricsOp, TextExtentOp,
                        TextExtentExOp, DrawTextOp, TextRunOp, StartPageOp, EndPageOp>;
using Record = std::vector<Op>;

/// One stable line for an op, e.g.
/// `DrawText font=text rect=(0,0,800,40) fmt=0x852 -> 20 "1  "`; runs are indented by two
/// blanks. Strings are quoted, with \\r \\n \\t \\b \\\\ \\" and \\xHH for other bytes
/// outside 0x20-0x7E.
TARVEL_PLATFORM_API std::string DumpOp(const Op& op);
/// Every op, one line each, each ended by "\n".
TARVEL_PLATFORM_API std::string DumpRecord(const Record& record);
/// `bytes` quoted and escaped as in the dump.
TARVEL_PLATFORM_API std::string QuoteBytes(std::string_view bytes);

/// A device with deterministic metrics that records every call.
///
/// Use:
/// 1. Construct it (optionally with the metrics of unknown faces), `DefineFont` the faces a
///    test uses, wrap it with `tarvel::CreateDeviceContext`.
/// 2. Run the code under test on that device context.
/// 3. Read `record()` (typed) or `Dump()` (text).
class TARVEL_PLATFORM_API TestDevice : public Device {
 public:
  /// Unknown faces get W 10, H 20, E 2; the resolution is 600 dpi.
  TestDevice();
  /// Unknown faces get `defaults` (its face is ignored).
  explicit TestDevice(const TestFont& defaults);
  ~TestDevice() override;

  /// Defines (or redefines, for fonts realised later) the metrics of a face.
  void DefineFont(const TestFont& font);
  void SetResolution(int dpi) { m_resolution = dpi; }
  /// Whether measuring calls are recorded (on by default; off for benchmarks).
  void SetRecordMeasuring(bool on) { m_recordMeasuring = on; }
  /// Whether anything is recorded (on by default).
  void SetRecording(bool on) { m_recording = on; }

  const Record& record() const { return m_record; }
  void ClearRecord() { m_record.clear(); }
  std::string Dump() const { return DumpRecord(m_record); }
  /// Number of fonts realised so far (the GDI layer realises a font once per device).
  int realizedFonts() const { return static_cast<int>(m_realized.size()); }
  /// Face name of a realised font ("?" for an unknown id).
  const std::string& FaceOf(FontId font) const;

  int GetResolution() const override { return m_resolution; }
  FontId RealizeFont(const FontSpec& spec) override;
  FontMetrics GetMetrics(FontId font) override;
  void GetAdvances(FontId font, std::span<int, 256> advances) override;
  int GetCharAdvance(FontId font, const char* bytes, int length) override;
  void DrawRun(const TextRun& run) override;

  void OnSelectFont(FontId font) override;
  void OnSetTextColor(COLORREF color) override;
  void OnSetBkMode(int mode) override;
  void OnMeasure(const MeasureCall& call) override;
  void OnDrawTextBegin(const DrawTextCall& call) override;
  void OnDrawTextEnd(const DrawTextCall& call, int height) override;

 protected:
  void OnStartPage() override;
  void OnEndPage() override;

 private:
  const TestFont& MetricsOf(FontId font) const;

  TestFont m_defaults;
  std::vector<TestFont> m_faces;     // defined faces
  std::vector<TestFont> m_realized;  // by FontId: a copy of the metrics, face as asked
  int m_resolution = 600;
  bool m_recordMeasuring = true;
  bool m_recording = true;
  Record m_record;
  std::ptrdiff_t m_openDrawText = -1;  // index of the DrawTextOp awaiting its result
};

}  // namespace tarvel::dev
