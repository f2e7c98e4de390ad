// The fonts of a run as the device has them, and the checks that keep lines on their
// folios: the module measures every line in the alternate font and draws it in the text
// font, so a text font wider than the alternate font wraps drawn lines inside their
// rectangles and loses them off the folio.
#pragma once

#include <optional>
#include <string>

#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/options.h"
#include "platform/device.h"

namespace tarvel::print {

/// The font description that MakeFont makes from `choice` with `face` at `dpi`.
dev::FontSpec SpecOf(const FontChoice& choice, const std::string& face, int dpi);

/// A byte that the text font draws wider than the alternate font measures it.
struct WiderByte {
  unsigned char byte = 0;
  int textAdvance = 0;  ///< logical units
  int altAdvance = 0;   ///< logical units
};

/// The byte, over the process code page (32 to 255 but 127; the lead bytes of a double-byte
/// code page left out), whose advance in `text` exceeds its advance in `alt` the most, or
/// nullopt when none does.
std::optional<WiderByte> FindWiderByte(dev::Device& device, const dev::FontSpec& text,
                                       const dev::FontSpec& alt);

/// A double-byte character of the process code page that the text font draws wider than the
/// alternate font measures it.
struct WiderDoubleByte {
  unsigned char lead = 0;
  unsigned char trail = 0;
  int textAdvance = 0;  ///< logical units
  int altAdvance = 0;   ///< logical units
};

/// Under a double-byte code page, the double-byte character (every lead byte followed by
/// every byte from kLowestTrailByte, as the GDI layer reads them) whose advance in `text`
/// exceeds its advance in `alt` the most, or nullopt when none does (and under a single-byte
/// code page). The advances are the device's, a lead byte's row at a time: the cairo device
/// gives them without loading the glyphs, so the whole code page takes milliseconds.
std::optional<WiderDoubleByte> FindWiderDoubleByte(dev::Device& device, const dev::FontSpec& text,
                                                   const dev::FontSpec& alt);

/// A character of UTF-8 sources that the text font draws wider than the alternate font
/// measures it.
struct WiderUtf8Character {
  char32_t codePoint = 0;     ///< U+FFFD for a byte that begins no character
  unsigned char badByte = 0;  ///< that byte, else 0
  int textAdvance = 0;        ///< logical units
  int altAdvance = 0;         ///< logical units
};

/// Of the characters `met` in the UTF-8 sources of a run, the one whose advance in `text`
/// exceeds its advance in `alt` the most (the lowest code point of equals), or nullopt
/// when none does. Measured as the module measures and draws them: under code page 65001
/// (set for the call, the process code page restored after), single bytes through
/// GetAdvances, the others through GetCharAdvance, one character at a time.
std::optional<WiderUtf8Character> FindWiderUtf8Character(dev::Device& device,
                                                         const dev::FontSpec& text,
                                                         const dev::FontSpec& alt,
                                                         const Utf8Characters& met);

/// Whether `family` is one of fontconfig's generic names (monospace, sans-serif, serif ...),
/// which ask for a substitute by design.
bool IsGenericFamily(const std::string& family);

}  // namespace tarvel::print
