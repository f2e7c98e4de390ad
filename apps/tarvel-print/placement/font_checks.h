// The checks of a run's fonts on its output device, before anything is placed: that the
// families are those asked for, that the text font is no wider than the alternate font on
// any character the sources may hold, and which characters of a source no installed font
// draws.
#pragma once

#include <string>
#include <string_view>

#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/options.h"
#include "apps/tarvel-print/output/output_device.h"

namespace tarvel::print {

/// The families of the text font and the alternate font as fontconfig found them.
struct FoundFamilies {
  std::string text, alt;
};

/// 0 when the fonts are those asked for (or a substitute is allowed) and the text font is
/// no wider than the alternate font on any byte or double-byte character of the process
/// code page; else the message is given and 2 returned. Fills `found` either way.
int CheckFonts(const Options& o, OutputDevice& out, FoundFamilies* found);

/// The same width check on the characters of two to four bytes that the UTF-8 sources hold
/// (known once they are read); 0, or 2 after the message.
int CheckUtf8Fonts(const Options& o, OutputDevice& out, const FoundFamilies& found,
                   const Utf8Characters& met);

/// The warning for `text` (bytes of the process code page) when it holds characters no
/// installed font draws: a few named with their lines, then how many more; else "".
std::string MissingCharacters(const Options& o, OutputDevice& out, std::string_view text);

}  // namespace tarvel::print
