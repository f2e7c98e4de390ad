// Private state of the GDI layer: font objects, device contexts with their per-font caches,
// the handle tables, and the measuring primitives that DrawText and the extent calls share.
//
// How it works. A font handle (HFONT) points to a FontObject that holds the LOGFONT; it is
// device-independent. A device context (HDC) points to a DeviceContext that knows its
// device, its selected font, colour and background mode. Per (device, font object) the
// layer keeps the font realised on that device: the FontId, TEXTMETRIC and the 256
// single-byte advances (asked once, when the font is first selected there), plus the
// advances of longer characters, asked lazily, in pages of 256 keys: a double-byte
// character's key is lead x 256 + trail, a UTF-8 character's its code point. The byte
// advances and the pages belong to the code page they were asked in and are asked again
// when the process code page has changed since. The cache of a device goes with it
// (~Device), that of a font with the font. Every width in the layer is the sum of these
// whole-unit advances (a character of several bytes counts once), so GetTextExtentPoint32A,
// GetTextExtentExPointA and DrawText agree to the unit, and DrawText hands the device the
// very advances it measured with. Handles are checked against a table of live objects, so a
// stale or foreign handle makes a call fail instead of touching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/device.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"

namespace tarvel::gdi {

/// A logical font. Alive while its handle is (until DeleteObject) or while a device context
/// has it selected, whichever lasts longer.
struct FontObject {
  LOGFONTA logFont = {};
  dev::FontSpec spec;
  uint64_t serial = 0;      ///< unique per font object for the process's life; the cache key
  bool stock = false;       ///< the stock font: never freed, DeleteObject ignores it
  bool handleLive = true;   ///< false after DeleteObject
  int selections = 0;       ///< device contexts that have it selected
  CGdiObject* owner = nullptr;  ///< the wrapper that created or attached it, if any
  CFont* wrapper = nullptr; ///< our own CFont for FromHandle when there is no owner
};

/// A font realised on the device of one device context.
struct RealizedFont {
  dev::FontId id = 0;
  TEXTMETRICA tm = {};
  bool underline = false;  ///< from the LOGFONT
  int codePage = 0;        ///< the code page `advances` and `pages` were asked in
  int advances[256] = {};
  /// Advances of characters of several bytes by key >> 8 (see above); -1 = not asked yet.
  static constexpr size_t kPages = 0x110000 >> 8;
  std::unique_ptr<std::unique_ptr<int[]>[]> pages;

  /// Advance of the character of `length` (> 1) bytes at `p`.
  int LongCharAdvance(dev::Device* device, const CharRule& rule, const char* p, int length);
};
/// The fonts realised on one device, by font serial.
using DeviceFonts = std::unordered_map<uint64_t, std::unique_ptr<RealizedFont>>;

/// The font cache of `device` (made empty when first asked for).
DeviceFonts& FontsOf(dev::Device* device);
/// Drops the font cache of a device that goes away; called by ~Device.
void ForgetDevice(const dev::Device* device);

/// One device context.
struct DeviceContext {
  DeviceContext(dev::Device* d, DeviceFonts* f) : device(d), fonts(f) {}
  dev::Device* device;
  DeviceFonts* fonts;  ///< the cache of `device` (elements of a map: stable)
  CDC cdc;  ///< the one CDC of this device context (CDC::FromHandle)
  FontObject* font = nullptr;
  RealizedFont* realized = nullptr;  ///< `font` on `device`; null until first needed
  COLORREF textColor = RGB(0, 0, 0);
  int bkMode = TRANSPARENT;
  // Scratch buffers of DrawText, kept to avoid allocating per call.
  std::vector<char> text;
  std::vector<unsigned char> underline;
  std::vector<int> advances;
};

/// The live device context behind `hdc`, or null.
DeviceContext* ContextOf(HDC hdc);
/// The selected font of `dc`, realised on its device (realised now if needed).
RealizedFont& CurrentFont(DeviceContext& dc);

/// Advance of the character at `p` (one of `n` bytes left) and its length in bytes;
/// `rule` is the code page's (CurrentCharRule(), fetched once per call).
inline int CharAdvance(DeviceContext& dc, RealizedFont& font, const CharRule& rule,
                       const char* p, int n, int* length) {
  unsigned char b = static_cast<unsigned char>(*p);
  const int len = CharLength(rule, p, static_cast<size_t>(n));
  *length = len;
  if (len == 1) return font.advances[b];
  return font.LongCharAdvance(dc.device, rule, p, len);
}

/// Sum of the advances of `n` bytes, every character once, tabs as their glyph.
int64_t SumAdvances(DeviceContext& dc, RealizedFont& font, const char* p, int n);

/// Saturates a width to the LONG range.
inline LONG ClampWidth(int64_t w) {
  return w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : static_cast<LONG>(w));
}

}  // namespace tarvel::gdi
