// A device context on the test device with two fonts whose metrics come from the input, for
// the layout and drawing fuzz targets.
#pragma once

#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/gdi.h"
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

}  // namespace tarvel::fuzz
