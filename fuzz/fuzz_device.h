// A device context on the test device with two fonts whose metrics come from the input, for
// the layout and drawing fuzz targets.
#pragma once

#include <cstdlib>
#include <string>
#include <variant>

#include "fuzz/fuzz_support.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/test_device.h"

namespace tarvel::fuzz {

/// Test-font metrics from the input: W, H, E, and up to three bytes with their own advance.
inline dev::TestFont FontFromInput(InputReader& input, const char* face) {
  dev::TestFont font(face, input.Range(0, 40), input.Range(0, 60), input.Range(0, 12));
  for (int i = 0, n = input.Range(0, 3); i < n; ++i) {
    unsigned char b = input.Byte();
    font.byteWidths[b] = input.Range(0, 80);
  }
  return font;
}

/// A rectangle from the input: ordinary (corners near the origin, width and height up to
/// `maxWidth` and `maxHeight`, possibly negative), or once in `wideOdds` any 32-bit corners.
inline RECT RectFromInput(InputReader& input, int wideOdds, int maxWidth, int maxHeight) {
  if (input.Byte() % wideOdds == 0) {
    return RECT{static_cast<LONG>(input.U32()), static_cast<LONG>(input.U32()),
                static_cast<LONG>(input.U32()), static_cast<LONG>(input.U32())};
  }
  RECT r;
  r.left = input.Range(-100, 400);
  r.top = input.Range(-100, 400);
  r.right = r.left + input.Range(-50, maxWidth);
  r.bottom = r.top + input.Range(-50, maxHeight);
  return r;
}

/// A folio rectangle: small and ordinary, or (rarely) any 32-bit corners.
inline RECT FolioRectFromInput(InputReader& input) { return RectFromInput(input, 16, 1200, 1500); }

/// Whether drawing must number the source lines of `text` 1, 2, 3 ...: every CR and LF
/// belongs to a CR LF pair, as in an extracted body (in any code page: a CR or LF is never
/// a trail byte, so it is a line end even after a lead byte). A lone LF, on the other hand,
/// may begin a continued piece, and the folio text's CR before that piece then reads as a
/// line end.
inline bool NumbersCheckable(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
    } else if (c == '\n') {
      return false;
    }
  }
  return true;
}

/// The test device (measuring calls not recorded, drawing calls recorded), a device context
/// on it, and the fonts "text" and "alt"; all freed at the end of the scope.
class FuzzDevice {
 public:
  FuzzDevice(const dev::TestFont& text, const dev::TestFont& alt) {
    m_device.SetRecordMeasuring(false);
    m_device.DefineFont(text);
    m_device.DefineFont(alt);
    m_hdc = CreateDeviceContext(&m_device);
    TARVEL_FUZZ_CHECK(m_hdc != nullptr, "device context made");
    m_text.CreatePointFont(100, text.face.c_str());
    m_alt.CreatePointFont(100, alt.face.c_str());
  }
  ~FuzzDevice() {
    ::SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
    DeleteDeviceContext(m_hdc);
  }
  FuzzDevice(const FuzzDevice&) = delete;
  FuzzDevice& operator=(const FuzzDevice&) = delete;

  dev::TestDevice& device() { return m_device; }
  HDC hdc() const { return m_hdc; }
  CDC* dc() const { return CDC::FromHandle(m_hdc); }
  CFont* text() { return &m_text; }
  CFont* alt() { return &m_alt; }

 private:
  dev::TestDevice m_device;
  HDC m_hdc = nullptr;
  CFont m_text;  // device-independent: freed after the device context
  CFont m_alt;
};

/// Checks the line numbers (format 0x852) that the device drew since its record was cleared:
/// each is `*pNext`, which then rises by one.
inline void CheckDrawnNumbers(const dev::TestDevice& device, long* pNext) {
  for (const dev::Op& op : device.record()) {
    const auto* text = std::get_if<dev::DrawTextOp>(&op);
    if (text == nullptr || text->format != 0x852) continue;
    if (std::atol(text->text.c_str()) != *pNext)
      std::fprintf(stderr, "expected number %ld:\n%s", *pNext, device.Dump().c_str());
    TARVEL_FUZZ_CHECK(std::atol(text->text.c_str()) == *pNext, "numbers in order");
    ++*pNext;
  }
}

}  // namespace tarvel::fuzz
