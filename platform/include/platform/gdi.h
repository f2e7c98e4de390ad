// GDI through MFC's device-context classes: device contexts on our devices, fonts, text
// metrics and extents, and DrawText with the Windows rules for line breaking, tabs,
// alignment, prefixes and clipping. Everything is in logical units (1 unit = 1 device dot).
#pragma once

#include "platform/cstring.h"
#include "platform/device.h"
#include "platform/object.h"
#include "platform/types.h"

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_TABSTOP = 0x0080;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_EXTERNALLEADING = 0x0200;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// GetDeviceCaps indices.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Stock objects.
constexpr int SYSTEM_FONT = 13;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

/// A logical font, as Windows' LOGFONTA.
struct LOGFONTA {
  LONG lfHeight;  ///< > 0 cell height, < 0 em height, 0 default; logical units
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[32];
};
typedef LOGFONTA LOGFONT;

namespace tarvel {

/// Makes a device context that measures and draws on `device`, which the caller keeps
/// alive and owns. Its initial state: the device's default font selected (a stock font,
/// never null), text colour black, background mode TRANSPARENT. Returns null on failure.
TARVEL_PLATFORM_API HDC CreateDeviceContext(dev::Device* device);
/// Destroys a device context made by `CreateDeviceContext` (not its device).
TARVEL_PLATFORM_API BOOL DeleteDeviceContext(HDC hdc);
/// The device behind a device context, or null.
TARVEL_PLATFORM_API dev::Device* DeviceOf(HDC hdc);

}  // namespace tarvel

// All calls are for one thread at a time [main thread]. Handles are checked against the
// live objects: a null, stale or foreign handle makes a call fail (FALSE, null, 0 or
// CLR_INVALID) and change nothing.

/// The stock font `SYSTEM_FONT` (the font of a fresh device context: face "System", the
/// device's default size), or null for any other index. Never freed.
TARVEL_PLATFORM_API HGDIOBJ GetStockObject(int i);
/// Makes a logical font from a copy of `*lplf`; null for a null argument. The font is
/// device-independent and realised on a device when first selected there.
TARVEL_PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
/// Deletes a font. A font still selected into a device context stays usable there until it
/// is replaced (its handle is invalid at once). Stock fonts are not deleted (TRUE).
TARVEL_PLATFORM_API BOOL DeleteObject(HGDIOBJ ho);
/// Selects a font into a device context; returns the font it replaces, or null on error.
/// A fresh device context holds the stock font, so the first select returns that, not null.
TARVEL_PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
/// Returns the previous text colour, or CLR_INVALID. A fresh device context's is black.
TARVEL_PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
TARVEL_PLATFORM_API COLORREF GetTextColor(HDC hdc);
/// Sets TRANSPARENT or OPAQUE; returns the previous mode, 0 on error. A fresh device
/// context is TRANSPARENT (Windows starts OPAQUE): the mode is kept and reported to the
/// device, but no device paints character backgrounds, which would put boxes under text
/// on paper.
TARVEL_PLATFORM_API int SetBkMode(HDC hdc, int mode);
TARVEL_PLATFORM_API int GetBkMode(HDC hdc);
/// LOGPIXELSX and LOGPIXELSY: the device's resolution in dots per inch; 0 for any other
/// index.
TARVEL_PLATFORM_API int GetDeviceCaps(HDC hdc, int index);
/// Metrics of the selected font, in logical units. tmDigitizedAspectX/Y carry the
/// resolution, tmUnderlined, tmStruckOut, tmPitchAndFamily and tmCharSet the LOGFONT's.
TARVEL_PLATFORM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* lptm);
/// Extent of `c` bytes: the sum of the whole-unit advances of the characters, every byte
/// counted as a glyph (tabs, CR and LF included, not expanded: a tab measures the font's
/// advance for byte 9), no kerning; cy is tmHeight. A double-byte character of the
/// process code page is one character (a lead byte as the last byte counts alone). FALSE
/// for a negative `c` or a null output.
TARVEL_PLATFORM_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
/// How many bytes fit in `nMaxExtent` (`*lpnFit`: the longest prefix of whole characters
/// whose extent is <= nMaxExtent), and the extent after each byte (`lpnDx`, `cchString`
/// entries, all of them filled, also past the fit; both bytes of a double-byte character
/// carry the extent after the whole character). Either output may be null. Extents are
/// those of GetTextExtentPoint32A: `lpnDx[k - 1]` is the extent of the first k bytes.
TARVEL_PLATFORM_API BOOL GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString,
                                               int nMaxExtent, int* lpnFit, int* lpnDx,
                                               LPSIZE lpSize);
/// Draws text in a rectangle with the given format; returns the height of the text: the
/// number of lines times tmHeight (plus tmExternalLeading per line with
/// DT_EXTERNALLEADING), 0 for an empty string or an invalid call. Any negative `cchText`
/// means that the string is NUL-terminated. Drawn in the selected font and text colour at
/// the advances that the extent calls measure, so a line that measured as fitting is drawn
/// as one line inside the rectangle.
///
/// Lines. CR, LF, CR LF and LF CR each end a line; CR CR and LF LF are two breaks. A break
/// at the very end opens a last, empty line ("a\r" is two lines). With DT_SINGLELINE every
/// CR and LF is drawn as a blank instead.
///
/// DT_WORDBREAK. A line fits when its width is <= right - left. A line breaks at a run of
/// blanks (0x20) when the next word would pass the right edge; the blanks at the break are
/// neither drawn nor measured, blanks inside a line and at the end of the text or before a
/// hard break are kept (so "12  " right-aligned ends with its two blanks at the edge).
/// Blanks never force a break themselves. In a double-byte code page a line may also
/// break on either side of a double-byte character, which is never split. Tabs, full
/// stops and other characters are not break points. A word wider than the rectangle is
/// not split: it stays whole on its own line and is clipped. Blanks at the start of a
/// line that begins a text or follows a hard break belong to its first word (wrapping
/// never makes an empty line).
///
/// DT_EXPANDTABS. A tab moves the pen to the next stop strictly to the right of it; stops
/// lie every 8 x tmAveCharWidth (or the DT_TABSTOP count in bits 8-15, which then mean no
/// other flag) from the rectangle's left edge, also with DT_RIGHT or DT_CENTER (a line is
/// laid out from the left edge, then moved as a whole). A font whose tmAveCharWidth is 0
/// has no stops: its tabs take no room. Without the flag a tab is an ordinary glyph.
///
/// DT_RIGHT, DT_CENTER. Each line is placed by itself: its end at the right edge, or
/// centred. A line wider than the rectangle starts at the left edge whatever the
/// alignment, so that its start stays visible and its end is clipped.
///
/// Prefixes. Without DT_NOPREFIX, "&x" draws x underlined (a double-byte x wholly), "&&"
/// draws one "&", and a lone "&" at the end draws nothing; widths are those of the text
/// as drawn. A text that is nothing but such a mark still takes one line.
///
/// Runs. Each line goes to the device as runs (tarvel::dev::TextRun): a new run after
/// each expanded tab (a tab itself is not drawn, it only moves the pen) and around an
/// underlined prefix character. A font made with lfUnderline underlines every run;
/// lfStrikeOut is kept in the LOGFONT and TEXTMETRIC but not drawn.
///
/// Clipping. Without DT_NOCLIP everything is clipped to the rectangle (the device gets it
/// as the run's clip); lines wholly outside it, or all of them when the rectangle is
/// empty (right <= left), are not drawn but still count in the height. DT_CALCRECT draws nothing and sets right to left + the widest line and bottom
/// to top + the height. DT_VCENTER and DT_BOTTOM apply with DT_SINGLELINE only; the result
/// is then the distance from the top to the bottom of the line.
TARVEL_PLATFORM_API int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc,
                                  UINT format);

class CDC;

/// A GDI object wrapper.
class TARVEL_PLATFORM_API CGdiObject : public CObject {
 public:
  CGdiObject() = default;
  ~CGdiObject() override;  ///< deletes the GDI object it holds
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();

  HGDIOBJ m_hObject = nullptr;
};

/// A font. Created device-independently (in the way of a LOGFONT); realised on a device
/// when selected into a device context.
class TARVEL_PLATFORM_API CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
  /// `nPointSize` in tenths of a point; with `pDC` the height is converted with that
  /// device context's resolution, else at 72 units per inch (as points).
  BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                  BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                  BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                  BYTE nPitchAndFamily, LPCTSTR lpszFacename);
  int GetLogFont(LOGFONT* pLogFont);
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  /// The CFont wrapping `hFont`: the CFont that created or attached it, else a wrapper
  /// kept with the font (the same pointer each time, valid until the font is deleted; it
  /// never deletes the font). Null for a handle that is not a live font.
  static CFont* FromHandle(HFONT hFont);
};

/// MFC's device-context class over an HDC.
class TARVEL_PLATFORM_API CDC : public CObject {
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  /// The one CDC object of a device context made by `tarvel::CreateDeviceContext`; the
  /// same pointer for the same handle, for the device context's lifetime.
  static CDC* FromHandle(HDC hDC);
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }  // NOLINT

  /// Selects a font; returns the font it displaces (never null for a valid DC).
  virtual CFont* SelectObject(CFont* pFont);
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF GetTextColor() const;
  int SetBkMode(int nBkMode);
  int GetBkMode() const;
  int GetDeviceCaps(int nIndex) const;
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
  SIZE GetTextExtent(LPCTSTR lpszString, int nCount) const;
  SIZE GetTextExtent(const CString& str) const;
  virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);

  HDC m_hDC = nullptr;
};

namespace tarvel {

/// Selects a font into a device context for a scope and selects the displaced font back at
/// its end, also when an exception passes. A null font selects nothing.
class FontSelection {
 public:
  FontSelection(CDC* pDC, CFont* pFont)
      : m_pDC(pDC), m_pKept(pFont != nullptr ? pDC->SelectObject(pFont) : nullptr) {}
  ~FontSelection() {
    if (m_pKept != nullptr) m_pDC->SelectObject(m_pKept);
  }
  FontSelection(const FontSelection&) = delete;
  FontSelection& operator=(const FontSelection&) = delete;

 private:
  CDC* m_pDC;
  CFont* m_pKept;
};

}  // namespace tarvel
