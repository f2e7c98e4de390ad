// GDI objects and device contexts: font handles and their CFont wrappers, device contexts
// with their font caches, text colour and background mode, text metrics and text extents.
// DrawText lives in gdi_draw_text.cpp.
#include "platform/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "gdi_impl.h"

namespace tarvel::gdi {
namespace {

// Stored beside each live address, so that a font handle passed where a device context is expected
// is refused instead of being cast to the wrong type.
enum class HandleKind { kFont, kContext };

// Live handles. Made on first use and never destroyed, so that fonts and device contexts
// of a host's static objects can still be deleted while the process exits.
std::unordered_map<const void*, HandleKind>& Handles() {
  static auto* handles = new std::unordered_map<const void*, HandleKind>;
  return *handles;
}

// One font cache per device, shared by all its device contexts. They keep pointers to the entries,
// which works because an unordered_map does not move its elements when it grows.
std::unordered_map<const dev::Device*, DeviceFonts>& DeviceCaches() {
  static auto* caches = new std::unordered_map<const dev::Device*, DeviceFonts>;
  return *caches;
}

// The caches are keyed by serial rather than by address, because a new font may be allocated where
// a freed one was. 0 belongs to the stock font.
uint64_t g_nextFontSerial = 1;

// Looks up the address and reads nothing through `h`, so a handle whose object is already freed
// can be passed in.
bool IsLive(const void* h, HandleKind kind) {
  if (h == nullptr) return false;
  auto it = Handles().find(h);
  return it != Handles().end() && it->second == kind;
}

dev::FontSpec SpecOf(const LOGFONTA& lf) {
  dev::FontSpec spec;
  // A face name that fills its whole array has no NUL, hence strnlen. A name too long for the spec
  // is cut to leave room for the terminator.
  size_t n = strnlen(lf.lfFaceName, sizeof lf.lfFaceName);
  if (n >= sizeof spec.face) n = sizeof spec.face - 1;
  std::memcpy(spec.face, lf.lfFaceName, n);
  spec.face[n] = '\0';
  spec.height = lf.lfHeight;
  // Weight 0 means "don't care" in a LOGFONT; the device is asked for a normal weight instead.
  spec.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  spec.italic = lf.lfItalic != 0;
  return spec;
}

// The font every new device context holds before anything is selected, as Windows' DCs
// hold the system font: the device's default face at its default size.
FontObject& StockFont() {
  static FontObject* stock = [] {
    auto* f = new FontObject;
    std::memcpy(f->logFont.lfFaceName, "System", 7);
    f->logFont.lfWeight = FW_NORMAL;
    f->spec = SpecOf(f->logFont);
    f->serial = 0;
    // Keeps Release and DeleteObject from ever counting or freeing this font, which all device
    // contexts share.
    f->stock = true;
    Handles()[f] = HandleKind::kFont;
    return f;
  }();
  return *stock;
}

// Called only when the handle is deleted and no device context has the font selected; otherwise a
// context's `realized` would point into an erased cache entry.
void FreeFont(FontObject* font) {
  // Forget the font on every device, so that the caches stay as small as the set of live
  // fonts.
  for (auto& [device, fonts] : DeviceCaches()) fonts.erase(font->serial);
  if (font->wrapper != nullptr) {
    font->wrapper->m_hObject = nullptr;  // so that its destructor deletes nothing
    delete font->wrapper;
  }
  delete font;
}

// Ends one selection of the font. It is freed only if DeleteObject came earlier and this was the
// last selection; a font with a live handle stays for its next use.
void Release(FontObject* font) {
  if (font->stock) return;
  --font->selections;
  if (font->selections == 0 && !font->handleLive) FreeFont(font);
}

FontObject* FontOf(HGDIOBJ h) {
  return IsLive(h, HandleKind::kFont) ? reinterpret_cast<FontObject*>(h) : nullptr;
}

// Asks the byte advances again when the process code page changed since they were asked:
// a host may print one source in 1252 and the next in UTF-8 with the same fonts.
void FollowCodePage(DeviceContext& dc, RealizedFont& r) {
  const int codePage = _getmbcp();
  if (r.codePage == codePage) return;
  r.codePage = codePage;
  // The stored widths of multi-byte characters are keyed by their codes in the old code page, so
  // they go too and are asked again one by one as needed.
  r.pages.reset();
  dc.device->GetAdvances(r.id, std::span<int, 256>(r.advances, 256));
}

// Returns the device's version of the font, made once per device and serial. The cache holds it by
// pointer, so the reference stays good while other fonts are added, until FreeFont or ForgetDevice
// removes it.
RealizedFont& Realize(DeviceContext& dc, FontObject& font) {
  auto& slot = (*dc.fonts)[font.serial];
  if (slot) {
    FollowCodePage(dc, *slot);
  } else {
    auto r = std::make_unique<RealizedFont>();
    r->id = dc.device->RealizeFont(font.spec);
    dev::FontMetrics m = dc.device->GetMetrics(r->id);
    // Needs the id set above, since the advances are asked by id.
    FollowCodePage(dc, *r);
    TEXTMETRICA& tm = r->tm;
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.descent;
    tm.tmInternalLeading = m.internalLeading;
    tm.tmExternalLeading = m.externalLeading;
    tm.tmAveCharWidth = m.aveCharWidth;
    tm.tmMaxCharWidth = m.maxCharWidth;
    tm.tmWeight = m.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = dc.device->GetResolution();
    tm.tmDigitizedAspectY = dc.device->GetResolution();
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = static_cast<BYTE>(m.defaultChar);
    tm.tmBreakChar = ' ';
    tm.tmItalic = m.italic ? 1 : 0;
    // Underline, strikeout, pitch and character set are taken from the request; the sizes, weight
    // and italic flag come from what the device realized.
    tm.tmUnderlined = font.logFont.lfUnderline;
    tm.tmStruckOut = font.logFont.lfStrikeOut;
    tm.tmPitchAndFamily = font.logFont.lfPitchAndFamily;
    tm.tmCharSet = font.logFont.lfCharSet;
    r->underline = font.logFont.lfUnderline != 0;
    // Stored last, so that an exception on the way leaves an empty slot, which the next call
    // fills, and not a half-filled font.
    slot = std::move(r);
  }
  return *slot;
}

// Tells the device about a finished measurement. It reads dc.realized, so callers go through
// CurrentFont first.
void ReportMeasure(DeviceContext& dc, dev::MeasureKind kind, const char* s, int n, int maxExtent,
                   int fit, SIZE size) {
  dev::MeasureCall call;
  call.kind = kind;
  call.font = dc.realized->id;
  call.bytes = s;
  call.length = n;
  call.maxExtent = maxExtent;
  call.fit = fit;
  call.size = size;
  dc.device->OnMeasure(call);
}

}  // namespace

// Widths are kept in pages of 256, created when a character of the page is first measured. The
// euro sign in UTF-8 has key 0x20AC: page 0x20, slot 0xAC. In a double-byte code page the bytes
// 0x82 0xA0 make key 0x82A0. There `p` must have two readable bytes.
int RealizedFont::LongCharAdvance(dev::Device* device, const CharRule& rule, const char* p,
                                  int length) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  const uint32_t key = rule.utf8 ? DecodeUtf8(u, length) : (uint32_t{u[0]} << 8) | u[1];
  if (!pages) pages.reset(new std::unique_ptr<int[]>[kPages]);
  std::unique_ptr<int[]>& page = pages[key >> 8];
  if (!page) {
    page.reset(new int[256]);
    // -1 marks a width not asked yet; 0 would not do, since a character can have no width.
    for (int i = 0; i < 256; ++i) page[i] = -1;
  }
  int& a = page[key & 0xFF];
  // A negative answer is stored as 0, which also keeps it from looking unasked and being requested
  // on every call.
  if (a < 0) a = std::max(0, device->GetCharAdvance(id, p, length));
  return a;
}

DeviceFonts& FontsOf(dev::Device* device) { return DeviceCaches()[device]; }

// The device contexts of this device must be deleted first: each holds a pointer to the cache that
// is erased here.
void ForgetDevice(const dev::Device* device) { DeviceCaches().erase(device); }

DeviceContext* ContextOf(HDC hdc) {
  return IsLive(hdc, HandleKind::kContext) ? reinterpret_cast<DeviceContext*>(hdc) : nullptr;
}

// A new device context has a font but nothing realized until it is first needed. Measuring code
// calls this each time, instead of using dc.realized directly, so that a changed code page is
// noticed.
RealizedFont& CurrentFont(DeviceContext& dc) {
  if (dc.realized == nullptr) {
    dc.realized = &Realize(dc, *dc.font);
  } else {
    FollowCodePage(dc, *dc.realized);
  }
  return *dc.realized;
}

// Adds up in 64 bits so that a long text cannot overflow; callers clamp the result to the width
// field. With `n` 0 nothing is read and `p` may be null.
int64_t SumAdvances(DeviceContext& dc, RealizedFont& font, const char* p, int n) {
  int64_t sum = 0;
  const CharRule& rule = CurrentCharRule();
  if (!rule.multiByte) {
    // Read as unsigned, because bytes from 0x80 up would be negative indexes where char is signed.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i) sum += font.advances[u[i]];
    return sum;
  }
  for (int i = 0; i < n;) {
    int len;
    // The remaining length goes along because the text may end in the middle of a character; `len`
    // tells how many bytes to step over.
    sum += CharAdvance(dc, font, rule, p + i, n - i, &len);
    i += len;
  }
  return sum;
}

}  // namespace tarvel::gdi

using tarvel::gdi::ContextOf;
using tarvel::gdi::CurrentFont;
using tarvel::gdi::DeviceContext;
using tarvel::gdi::FontObject;
using tarvel::gdi::RealizedFont;

namespace tarvel {

// The device must outlive the context, which keeps a plain pointer to it. Nothing is asked of the
// device here; the stock font is realized at the first use.
HDC CreateDeviceContext(dev::Device* device) {
  if (device == nullptr) return nullptr;
  auto* dc = new (std::nothrow) DeviceContext(device, &gdi::FontsOf(device));
  if (dc == nullptr) return nullptr;
  dc->font = &gdi::StockFont();
  HDC h = reinterpret_cast<HDC>(dc);
  // The CDC is a member of the context, so CDC::FromHandle has nothing to allocate and returns the
  // same pointer each time.
  dc->cdc.m_hDC = h;
  gdi::Handles()[dc] = gdi::HandleKind::kContext;
  return h;
}

// Pointers from CDC::FromHandle end with the context. Releasing the selected font may free it, if
// its handle was deleted while it was selected here.
BOOL DeleteDeviceContext(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr) return FALSE;
  gdi::Handles().erase(dc);
  gdi::Release(dc->font);
  dc->cdc.m_hDC = nullptr;
  delete dc;
  return TRUE;
}

dev::Device* DeviceOf(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  return dc == nullptr ? nullptr : dc->device;
}

}  // namespace tarvel

HGDIOBJ GetStockObject(int i) {
  if (i != SYSTEM_FONT) return nullptr;
  return reinterpret_cast<HGDIOBJ>(&tarvel::gdi::StockFont());
}

HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
  if (lplf == nullptr) return nullptr;
  auto* font = new FontObject;
  font->logFont = *lplf;
  // The caller's name may fill the array without a NUL; later users of logFont can rely on one.
  font->logFont.lfFaceName[sizeof font->logFont.lfFaceName - 1] = '\0';
  font->spec = tarvel::gdi::SpecOf(font->logFont);
  font->serial = tarvel::gdi::g_nextFontSerial++;
  tarvel::gdi::Handles()[font] = tarvel::gdi::HandleKind::kFont;
  return reinterpret_cast<HFONT>(font);
}

// The handle is dead as soon as this returns, even when the font itself lives on in a device
// context. Deleting it a second time finds no live entry and returns FALSE.
BOOL DeleteObject(HGDIOBJ ho) {
  FontObject* font = tarvel::gdi::FontOf(ho);
  if (font == nullptr) return FALSE;
  if (font->stock) return TRUE;  // deleting a stock object is harmless, as in Windows
  font->handleLive = false;
  tarvel::gdi::Handles().erase(font);
  // The owning CGdiObject must not keep the dead handle, or its destructor would try to delete it
  // again.
  if (font->owner != nullptr) font->owner->m_hObject = nullptr;
  font->owner = nullptr;
  // A font still selected somewhere lives on until it is deselected: the device context
  // keeps drawing with it instead of touching freed memory.
  if (font->selections == 0) tarvel::gdi::FreeFont(font);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DeviceContext* dc = ContextOf(hdc);
  FontObject* font = tarvel::gdi::FontOf(h);
  if (dc == nullptr || font == nullptr) return nullptr;
  FontObject* previous = dc->font;
  // Counted before the old font is released, so that selecting the same font again goes from 1 to
  // 2 and back to 1.
  if (!font->stock) ++font->selections;
  dc->font = font;
  dc->realized = &tarvel::gdi::Realize(*dc, *font);
  dc->device->OnSelectFont(dc->realized->id);
  HGDIOBJ result = reinterpret_cast<HGDIOBJ>(previous);
  // Must come after dc->realized has moved to the new font, since freeing the old one erases its
  // cache entry. The returned handle is then no longer live, and FontOf answers null for it.
  tarvel::gdi::Release(previous);  // may free a font deleted while selected
  return result;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr) return CLR_INVALID;
  COLORREF previous = dc->textColor;
  dc->textColor = color;
  dc->device->OnSetTextColor(color);
  return previous;
}

COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  return dc == nullptr ? CLR_INVALID : dc->textColor;
}

// 0 can signal failure because neither valid mode is 0. A refused mode leaves the context
// unchanged and the device is not told.
int SetBkMode(HDC hdc, int mode) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = dc->bkMode;
  dc->bkMode = mode;
  dc->device->OnSetBkMode(mode);
  return previous;
}

int GetBkMode(HDC hdc) {
  DeviceContext* dc = ContextOf(hdc);
  return dc == nullptr ? 0 : dc->bkMode;
}

int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr) return 0;
  // One resolution serves both directions; every other index yields 0.
  if (index == LOGPIXELSX || index == LOGPIXELSY) return dc->device->GetResolution();
  return 0;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* lptm) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr || lptm == nullptr) return FALSE;
  RealizedFont& font = CurrentFont(*dc);
  *lptm = font.tm;
  tarvel::gdi::ReportMeasure(*dc, tarvel::dev::MeasureKind::kTextMetrics, nullptr, 0, 0, 0,
                             SIZE{0, font.tm.tmHeight});
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  DeviceContext* dc = ContextOf(hdc);
  // A null text is accepted with length 0, which gives width 0 and the height of the font. On
  // failure `psizl` is not written.
  if (dc == nullptr || psizl == nullptr || c < 0 || (lpString == nullptr && c > 0)) return FALSE;
  RealizedFont& font = CurrentFont(*dc);
  psizl->cx = tarvel::gdi::ClampWidth(tarvel::gdi::SumAdvances(*dc, font, lpString, c));
  psizl->cy = font.tm.tmHeight;
  tarvel::gdi::ReportMeasure(*dc, tarvel::dev::MeasureKind::kTextExtent, lpString, c, 0, 0,
                             *psizl);
  return TRUE;
}

// Measures the whole text and finds how much of it fits. With four one-byte characters 10 wide and
// a limit of 25, the fit is 2, `lpnDx` gets 10, 20, 30, 40 and the width is 40. `lpnFit` and
// `lpnDx` may be null; `lpnDx` otherwise needs room for `cchString` entries.
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent, int* lpnFit,
                           int* lpnDx, LPSIZE lpSize) {
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr || lpSize == nullptr || cchString < 0 ||
      (lpszString == nullptr && cchString > 0))
    return FALSE;
  RealizedFont& font = CurrentFont(*dc);
  int64_t x = 0;
  int fit = 0;
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  if (!rule.multiByte) {
    // One byte, one character: the common case, kept free of the lead-byte test.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(lpszString);
    int i = 0;
    for (; i < cchString; ++i) {
      x += font.advances[u[i]];
      // Leaves with `x` already including the character that did not fit, so its extent is written
      // below and the loop there starts one further on.
      if (x > nMaxExtent) break;
      if (lpnDx != nullptr) lpnDx[i] = tarvel::gdi::ClampWidth(x);
    }
    fit = i;
    if (i < cchString) {
      if (lpnDx != nullptr) lpnDx[i] = tarvel::gdi::ClampWidth(x);
      // The limit no longer matters here, but the remaining extents and the total width are still
      // due.
      for (++i; i < cchString; ++i) {
        x += font.advances[u[i]];
        if (lpnDx != nullptr) lpnDx[i] = tarvel::gdi::ClampWidth(x);
      }
    }
  } else {
    // Once a character has passed the limit, nothing after it counts as fitting.
    bool fitting = true;
    for (int i = 0; i < cchString;) {
      int len;
      x += tarvel::gdi::CharAdvance(*dc, font, rule, lpszString + i, cchString - i, &len);
      if (fitting && x <= nMaxExtent) {
        // The fit counts bytes but grows by whole characters, so text cut there never ends in the
        // middle of one.
        fit = i + len;
      } else {
        fitting = false;
      }
      if (lpnDx != nullptr) {
        LONG e = tarvel::gdi::ClampWidth(x);
        // Every byte of a character gets the extent at the character's end: a three-byte character
        // 12 wide at the start gives 12, 12, 12.
        for (int k = 0; k < len; ++k) lpnDx[i + k] = e;
      }
      i += len;
    }
  }
  if (lpnFit != nullptr) *lpnFit = fit;
  lpSize->cx = tarvel::gdi::ClampWidth(x);
  lpSize->cy = font.tm.tmHeight;
  tarvel::gdi::ReportMeasure(*dc, tarvel::dev::MeasureKind::kTextExtentEx, lpszString, cchString,
                             nMaxExtent, fit, *lpSize);
  return TRUE;
}

// ---- CGdiObject, CFont ----

CGdiObject::~CGdiObject() { DeleteObject(); }

// Refuses a second handle, since the first would lose its owner, and anything that is not a live
// font. A stock font gets no owner because many objects may hold it at once.
BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  FontObject* font = tarvel::gdi::FontOf(hObject);
  if (m_hObject != nullptr || font == nullptr) return FALSE;
  m_hObject = hObject;
  if (!font->stock) font->owner = this;
  return TRUE;
}

// Gives the handle up without deleting it; deleting is then up to the caller. An owner other than
// this object is left alone.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  FontObject* font = tarvel::gdi::FontOf(h);
  if (font != nullptr && font->owner == this) font->owner = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach runs first, so this object is already empty and no longer the owner when the font goes
  // away.
  return ::DeleteObject(Detach());
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
  // Checked before the font is made: Attach would refuse it on an object in use, and nobody would
  // hold the new handle.
  if (m_hObject != nullptr || lpLogFont == nullptr) return FALSE;
  return Attach(CreateFontIndirectA(lpLogFont));
}

// The size is in tenths of a point: 120 is 12 points, which gives a height of -16 at 96 dpi.
// Without a device context, or with one that reports no resolution, 72 dpi applies and the height
// is -12.
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
  LOGFONT lf = {};
  int dpi = pDC != nullptr ? pDC->GetDeviceCaps(LOGPIXELSY) : 72;
  if (dpi <= 0) dpi = 72;
  // Tenths of a point to logical units, rounded; negative: an em height, as a point size is.
  lf.lfHeight = -static_cast<LONG>(std::lround(nPointSize * static_cast<double>(dpi) / 720.0));
  lf.lfWeight = FW_NORMAL;
  // Copies at most one byte less than the array holds; the zeroed `lf` supplies the terminator.
  if (lpszFaceName != nullptr) std::strncpy(lf.lfFaceName, lpszFaceName, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                       BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  // Zeroed first, so that a null face name leaves an empty one and a long name still ends in a
  // NUL.
  LOGFONT lf = {};
  lf.lfHeight = nHeight;
  lf.lfWidth = nWidth;
  lf.lfEscapement = nEscapement;
  lf.lfOrientation = nOrientation;
  lf.lfWeight = nWeight;
  lf.lfItalic = bItalic;
  lf.lfUnderline = bUnderline;
  lf.lfStrikeOut = cStrikeOut;
  lf.lfCharSet = nCharSet;
  lf.lfOutPrecision = nOutPrecision;
  lf.lfClipPrecision = nClipPrecision;
  lf.lfQuality = nQuality;
  lf.lfPitchAndFamily = nPitchAndFamily;
  if (lpszFacename != nullptr) std::strncpy(lf.lfFaceName, lpszFacename, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

// Returns what was asked for when the font was made, not what a device chose for it.
int CFont::GetLogFont(LOGFONT* pLogFont) {
  FontObject* font = tarvel::gdi::FontOf(m_hObject);
  if (font == nullptr || pLogFont == nullptr) return 0;
  *pLogFont = font->logFont;
  return static_cast<int>(sizeof(LOGFONT));
}

// Returns the CFont that owns the handle, if there is one; otherwise a wrapper made once and kept
// with the font. Callers must not delete that wrapper: FreeFont does, so it lasts no longer than
// the font.
CFont* CFont::FromHandle(HFONT hFont) {
  FontObject* font = tarvel::gdi::FontOf(hFont);
  if (font == nullptr) return nullptr;
  if (auto* owner = dynamic_cast<CFont*>(font->owner)) return owner;
  if (font->wrapper == nullptr) {
    // Set the handle without Attach: the wrapper is ours and never owns the font.
    font->wrapper = new CFont;
    font->wrapper->m_hObject = hFont;
  }
  return font->wrapper;
}

// ---- CDC ----

CDC::~CDC() = default;

// The result belongs to the device context and is valid until DeleteDeviceContext.
CDC* CDC::FromHandle(HDC hDC) {
  DeviceContext* dc = ContextOf(hDC);
  return dc == nullptr ? nullptr : &dc->cdc;
}

CFont* CDC::SelectObject(CFont* pFont) {
  if (pFont == nullptr) return nullptr;
  // Null comes back on failure, and also when the previous font was deleted while selected and has
  // just been freed: its handle is looked up by address and no longer found.
  HGDIOBJ previous = ::SelectObject(m_hDC, pFont->GetSafeHandle());
  return previous == nullptr ? nullptr : CFont::FromHandle(static_cast<HFONT>(previous));
}

// The leading "::" picks the global function; without it the name would find the member itself.
COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hDC); }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hDC); }
int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
  return ::GetTextMetricsA(m_hDC, lpMetrics);
}

SIZE CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
  // A failed measurement leaves this zero size as the result, so callers get no separate error.
  SIZE size = {0, 0};
  ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
  return size;
}

SIZE CDC::GetTextExtent(const CString& str) const {
  // Passes the stored length, so the text is not scanned for its NUL.
  return GetTextExtent(str.GetString(), str.GetLength());
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
  return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
  return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
}
