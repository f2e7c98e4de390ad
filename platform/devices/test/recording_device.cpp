// The test device: metrics by face name and the recording of every call.
#include <algorithm>
#include <cctype>

#include "platform/test_device.h"

#include "platform/mbcs.h"

namespace tarvel::dev {
namespace {

// Sizes are compared first because std::equal reads as many characters from b as a holds. The
// casts matter because tolower is undefined for negative values other than EOF.
bool SameFace(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The x just past the run's last character: x 10 with advances 7, 7 and 5 gives 29, and a run
// without advances gives x itself.
int TextRunOp::Right() const {
  int r = x;
  for (int a : advances) r += a;
  return r;
}

TestDevice::TestDevice() = default;

TestDevice::TestDevice(const TestFont& defaults) : m_defaults(defaults) {}

TestDevice::~TestDevice() = default;

// A face that differs only in case replaces the earlier definition. Fonts already realized hold
// their own copies and keep their old metrics.
void TestDevice::DefineFont(const TestFont& font) {
  for (TestFont& f : m_faces) {
    if (SameFace(f.face, font.face)) {
      f = font;
      return;
    }
  }
  m_faces.push_back(font);
}

const std::string& TestDevice::FaceOf(FontId font) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kUnknown = "?";
  return font >= 0 && static_cast<size_t>(font) < m_realized.size() ? m_realized[font].face
                                                                     : kUnknown;
}

// An id that was never handed out gets the default metrics instead of failing. The sign is tested
// before the cast, which would turn -1 into a huge index.
const TestFont& TestDevice::MetricsOf(FontId font) const {
  return font >= 0 && static_cast<size_t>(font) < m_realized.size() ? m_realized[font]
                                                                    : m_defaults;
}

// Each call appends a new entry and returns its index, even for a spec seen before, so ids count
// up from 0 and stay valid as more fonts are realized.
FontId TestDevice::RealizeFont(const FontSpec& spec) {
  // Metrics follow the face alone: the size asked for is ignored, so that tests can state
  // widths and heights directly.
  TestFont realized = m_defaults;
  for (const TestFont& f : m_faces) {
    if (SameFace(f.face, spec.face)) {
      realized = f;
      break;
    }
  }
  // The asked-for spelling replaces the defined one, so the record shows the name the caller used.
  // An undefined face keeps its own name with the default metrics.
  realized.face = spec.face;
  m_realized.push_back(std::move(realized));
  return static_cast<FontId>(m_realized.size() - 1);
}

FontMetrics TestDevice::GetMetrics(FontId font) {
  const TestFont& f = MetricsOf(font);
  FontMetrics m;
  m.height = f.height;
  // Integer division rounds down and the ascent takes the rest, so the two always add up to the
  // height: 16 gives descent 3 and ascent 13.
  m.descent = f.height / 5;
  m.ascent = f.height - m.descent;
  m.internalLeading = 0;
  m.externalLeading = f.externalLeading;
  m.aveCharWidth = f.width;
  m.maxCharWidth = f.width;
  for (const auto& [byte, w] : f.byteWidths) m.maxCharWidth = std::max(m.maxCharWidth, w);
  return m;
}

void TestDevice::GetAdvances(FontId font, std::span<int, 256> advances) {
  const TestFont& f = MetricsOf(font);
  // The fill must come first, since the per-byte widths then overwrite single entries.
  std::fill(advances.begin(), advances.end(), f.width);
  for (const auto& [byte, w] : f.byteWidths) advances[byte] = w;
}

// The code page is asked on each call, so a change takes effect at once. Per-byte widths play no
// part: with width 8 a character measures 16, or 8 in UTF-8.
int TestDevice::GetCharAdvance(FontId font, const char*, int) {
  // A double-byte character is two cells; a UTF-8 character is one, whatever its bytes.
  return (IsUtf8CodePage() ? 1 : 2) * MetricsOf(font).width;
}

void TestDevice::DrawRun(const TextRun& run) {
  if (!m_recording) return;
  TextRunOp op;
  op.font = FaceOf(run.font);
  op.x = run.x;
  op.y = run.y;
  // Text and advances are copied by length, so the op does not depend on the caller's buffers
  // afterwards and may hold zero bytes. The run must supply one advance per byte.
  op.text.assign(run.bytes, static_cast<size_t>(run.length));
  op.advances.assign(run.advances, run.advances + run.length);
  op.clip = run.clip;
  op.color = run.color;
  op.underline = run.underline;
  m_record.push_back(std::move(op));
}

void TestDevice::OnSelectFont(FontId font) {
  if (m_recording) m_record.push_back(SelectFontOp{FaceOf(font)});
}

void TestDevice::OnSetTextColor(COLORREF color) {
  if (m_recording) m_record.push_back(SetTextColorOp{color});
}

void TestDevice::OnSetBkMode(int mode) {
  if (m_recording) m_record.push_back(SetBkModeOp{mode});
}

void TestDevice::OnMeasure(const MeasureCall& call) {
  // Measuring calls need both flags, so a test can record drawing alone.
  if (!m_recording || !m_recordMeasuring) return;
  // A call without bytes is recorded with empty text, since building a string from a null pointer
  // with a length is not allowed.
  std::string text = call.bytes != nullptr
                         ? std::string(call.bytes, static_cast<size_t>(call.length))
                         : std::string();
  switch (call.kind) {
    case MeasureKind::kTextMetrics:
      m_record.push_back(TextMetricsOp{FaceOf(call.font), call.size.cy});
      break;
    case MeasureKind::kTextExtent:
      m_record.push_back(TextExtentOp{FaceOf(call.font), std::move(text), call.size.cx});
      break;
    case MeasureKind::kTextExtentEx:
      m_record.push_back(TextExtentExOp{FaceOf(call.font), std::move(text), call.maxExtent,
                                        call.fit, call.size.cx});
      break;
  }
}

void TestDevice::OnDrawTextBegin(const DrawTextCall& call) {
  if (!m_recording) return;
  DrawTextOp op;
  op.font = FaceOf(call.font);
  op.text.assign(call.bytes, static_cast<size_t>(call.length));
  op.rect = call.rect;
  op.format = call.format;
  op.color = call.color;
  // The index is taken before the push, so it is the new op's own position. Unlike a pointer, it
  // stays right when the runs that follow make the record grow.
  m_openDrawText = static_cast<std::ptrdiff_t>(m_record.size());
  m_record.push_back(std::move(op));
}

// Completes the op pushed by OnDrawTextBegin, because the height is known only after the text is
// drawn. The recording flag is not consulted, so a call begun while recording still gets its
// result. If the index no longer refers to a DrawText op, nothing is written.
void TestDevice::OnDrawTextEnd(const DrawTextCall&, int height) {
  if (m_openDrawText >= 0 && static_cast<size_t>(m_openDrawText) < m_record.size()) {
    if (auto* op = std::get_if<DrawTextOp>(&m_record[m_openDrawText])) op->result = height;
  }
  // Cleared so that an end whose begin was not recorded cannot overwrite the result of an earlier
  // call.
  m_openDrawText = -1;
}

void TestDevice::OnStartPage() {
  if (m_recording) m_record.push_back(StartPageOp{});
}

void TestDevice::OnEndPage() {
  if (m_recording) m_record.push_back(EndPageOp{});
}

}  // namespace tarvel::dev
