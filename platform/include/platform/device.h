// The device interface under the GDI layer: a backend measures fonts and draws runs of text.
// All GDI rules (DrawText breaking, tabs, prefixes, alignment, clipping decisions) live in
// the GDI layer above it; a device knows nothing of them.
#pragma once

#include <span>

#include "platform/types.h"

namespace tarvel::dev {

/// First error of a device; sticky.
enum class Status {
  kOk = 0,
  kNoMemory,
  kBadFont,       ///< a font could not be found or loaded
  kWriteError,    ///< the output could not be written
  kInvalidState,  ///< a page call out of order
};

/// Human-readable text of a status, for error messages.
TARVEL_PLATFORM_API const char* StatusText(Status s);

/// What a host asks of a font, in the way of a LOGFONT. Device-independent.
struct FontSpec {
  char face[64] = {};  ///< family name, NUL-terminated; empty: the device's default
  /// Height in logical units: > 0 matches the cell height (ascent + descent), < 0 the em
  /// height (|height| pixels per em), 0 the device's default size.
  int height = 0;
  int weight = 400;  ///< 400 normal, 700 bold
  bool italic = false;
};

/// A font realised on a device. Ids are small integers from 0, valid for the device's life.
using FontId = int;

/// Metrics of a realised font, in logical units, as TEXTMETRIC carries them.
struct FontMetrics {
  int height = 0;  ///< ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = 400;
  bool italic = false;
  char defaultChar = '?';
};

/// One run of text to draw, on one line, in one font and colour.
struct TextRun {
  FontId font = 0;
  int x = 0;  ///< left of the first character's cell, logical units
  int y = 0;  ///< top of the cell (the baseline is y + ascent)
  const char* bytes = nullptr;  ///< bytes in the process code page
  int length = 0;               ///< number of bytes
  /// Advance of each byte, as measuring gave it (the first byte of a character of several
  /// bytes carries the character's advance, the others 0). The device places each glyph at
  /// x plus the sum of the advances before it.
  const int* advances = nullptr;
  COLORREF color = 0;
  /// Nothing is drawn outside it. DrawText passes its rectangle, or with DT_NOCLIP the
  /// whole LONG range.
  RECT clip = {};
  bool underline = false;
};

/// Which measuring call the GDI layer made.
enum class MeasureKind {
  kTextMetrics,   ///< GetTextMetricsA
  kTextExtent,    ///< GetTextExtentPoint32A
  kTextExtentEx,  ///< GetTextExtentExPointA
};

/// A measuring call, as the GDI layer reports it to its device after the call. The
/// pointers are valid only during the report.
struct MeasureCall {
  MeasureKind kind = MeasureKind::kTextExtent;
  FontId font = 0;              ///< the font selected in the device context
  const char* bytes = nullptr;  ///< the string measured (null for text metrics)
  int length = 0;               ///< its length in bytes
  int maxExtent = 0;            ///< GetTextExtentExPointA's limit, else 0
  int fit = 0;                  ///< GetTextExtentExPointA's fit count, else 0
  SIZE size = {};               ///< the extent given back (cx 0 for text metrics)
};

/// A DrawText call, as the GDI layer reports it to its device: once before the runs it
/// draws and once after, with its result. The pointers are valid only during the report.
struct DrawTextCall {
  FontId font = 0;              ///< the font selected in the device context
  const char* bytes = nullptr;  ///< the string as the caller gave it (prefixes unresolved)
  int length = 0;               ///< its length in bytes
  RECT rect = {};               ///< the rectangle as the caller gave it
  UINT format = 0;              ///< the DT_* format
  COLORREF color = 0;           ///< the text colour of the device context
};

/// A backend. Public calls are non-virtual where the base checks state; the rest is the
/// backend's.
///
/// Use:
/// 1. `RealizeFont` for each font (the GDI layer does this once per font and caches).
/// 2. `StartPage`, any number of `DrawRun`, `EndPage`; repeat per page.
/// 3. `Close`; then `status()` tells whether everything was written.
class TARVEL_PLATFORM_API Device {
 public:
  virtual ~Device();

  /// Dots per inch of the logical units (LOGPIXELSX/Y). 1 logical unit = 1 device dot.
  virtual int GetResolution() const = 0;
  /// Realises a font; the same spec may be realised again and get another id.
  virtual FontId RealizeFont(const FontSpec& spec) = 0;
  /// Metrics of a realised font.
  virtual FontMetrics GetMetrics(FontId font) = 0;
  /// Advance of every single byte value in `font`, in whole logical units, each byte read as
  /// a character of its own in the process code page (in UTF-8 every byte from 0x80 on is
  /// then a bad byte).
  virtual void GetAdvances(FontId font, std::span<int, 256> advances) = 0;
  /// Advance of the character of `length` bytes (2 to 4) at `bytes`, a character of the
  /// process code page as tarvel::CharLength cuts it: a double-byte character, or a UTF-8
  /// sequence.
  virtual int GetCharAdvance(FontId font, const char* bytes, int length) = 0;
  /// Under a double-byte code page, the advances of the characters `lead`,t for every
  /// trail byte t (from kLowestTrailByte; the entries below it are 0), each as
  /// GetCharAdvance gives it: a whole code page is measured a row at a time. The default
  /// asks GetCharAdvance for each; a backend may give a row faster.
  virtual void GetDoubleByteAdvances(FontId font, unsigned char lead, std::span<int, 256> advances);
  /// Draws one run at the advances it carries, clipped to `run.clip`.
  virtual void DrawRun(const TextRun& run) = 0;

  /// Reports from the GDI layer about the calls made on a device context of this device,
  /// so that a recording device can keep them. They change nothing; a backend that does
  /// not record ignores them (the empty defaults).
  /// A font was selected into a device context (also when it was selected already).
  virtual void OnSelectFont(FontId /*font*/) {}
  /// The text colour of a device context was set.
  virtual void OnSetTextColor(COLORREF /*color*/) {}
  /// The background mode of a device context was set.
  virtual void OnSetBkMode(int /*mode*/) {}
  /// A measuring call was made; reported after it, with its result.
  virtual void OnMeasure(const MeasureCall& /*call*/) {}
  /// A DrawText call begins; the runs it draws follow.
  virtual void OnDrawTextBegin(const DrawTextCall& /*call*/) {}
  /// A DrawText call ended with `height` (its return value).
  virtual void OnDrawTextEnd(const DrawTextCall& /*call*/, int /*height*/) {}

  void StartPage();
  void EndPage();
  /// Finishes the output; returns true when everything was written.
  bool Close();
  Status status() const { return m_status; }
  bool inPage() const { return m_state == State::kInPage; }

 protected:
  virtual void OnStartPage() {}
  virtual void OnEndPage() {}
  virtual bool OnClose() { return true; }
  /// The one place errors enter: keeps the first.
  void SetError(Status s);

 private:
  enum class State { kBetweenPages, kInPage, kClosed };
  State m_state = State::kBetweenPages;
  Status m_status = Status::kOk;
};

}  // namespace tarvel::dev
