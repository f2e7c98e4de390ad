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

TARVEL_PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
TARVEL_PLATFORM_API BOOL DeleteObject(HGDIOBJ ho);
/// Selects a font into a device context; returns the font it replaces, or null on error.
TARVEL_PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
/// Returns the previous text colour, or CLR_INVALID.
TARVEL_PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
TARVEL_PLATFORM_API COLORREF GetTextColor(HDC hdc);
TARVEL_PLATFORM_API int SetBkMode(HDC hdc, int mode);
TARVEL_PLATFORM_API int GetDeviceCaps(HDC hdc, int index);
TARVEL_PLATFORM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* lptm);
/// Extent of `c` bytes: the sum of the advances of the characters, every byte counted as a
/// glyph (tabs, CR and LF included, not expanded), no kerning; cy is tmHeight.
TARVEL_PLATFORM_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
/// How many bytes fit in `nMaxExtent` (`*lpnFit`), and the extent after each byte
/// (`lpnDx`, one entry per byte; both bytes of a double-byte character carry the extent
/// after the whole character). Either output may be null.
TARVEL_PLATFORM_API BOOL GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString,
                                               int nMaxExtent, int* lpnFit, int* lpnDx,
                                               LPSIZE lpSize);
/// Draws text in a rectangle with the given format; returns the height of the text drawn.
/// `cchText` -1: the string is NUL-terminated.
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
  /// The CFont wrapping `hFont` (a permanent object kept with the font).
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
  int GetDeviceCaps(int nIndex) const;
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
  SIZE GetTextExtent(LPCTSTR lpszString, int nCount) const;
  SIZE GetTextExtent(const CString& str) const;
  virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);

  HDC m_hDC = nullptr;
};
