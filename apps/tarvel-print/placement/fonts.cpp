// The fonts of a run and the text-against-alternate width check.
#include "apps/tarvel-print/placement/fonts.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/gdi.h"
#include "platform/mbcs.h"

namespace tarvel::print {

// Turns points into device pixels: 10 pt at 600 dpi is 83.33, rounded to 83. The height is
// negative because GDI reads a negative height as the character height and a positive one as the
// cell height, which includes internal leading. A face name too long for the field is cut, still
// null-terminated.
dev::FontSpec SpecOf(const FontChoice& choice, const std::string& face, int dpi) {
  dev::FontSpec spec;
  snprintf(spec.face, sizeof spec.face, "%s", face.c_str());
  spec.height = -static_cast<int>(std::lround(choice.points * dpi / 72.0));
  spec.weight = choice.bold ? FW_BOLD : FW_NORMAL;
  spec.italic = choice.italic;
  return spec;
}

// Compares the two advance tables byte by byte and keeps the largest positive excess. The
// comparison is strict, so of equal excesses the lowest byte stays: with 2 at 'A' and 3 at both
// 'W' and 'm', the answer is 'W'.
std::optional<WiderByte> FindWiderByte(dev::Device& device, const dev::FontSpec& text,
                                       const dev::FontSpec& alt) {
  std::array<int, 256> textAdvances{}, altAdvances{};
  device.GetAdvances(device.RealizeFont(text), textAdvances);
  device.GetAdvances(device.RealizeFont(alt), altAdvances);
  std::optional<WiderByte> widest;
  for (int b = 32; b < 256; ++b) {
    // A lead byte is only half a character; FindWiderDoubleByte measures it together with its
    // trail bytes.
    if (b == 127 || _ismbblead(static_cast<unsigned>(b))) continue;
    const int excess = textAdvances[b] - altAdvances[b];
    if (excess > 0 && (!widest || excess > widest->textAdvance - widest->altAdvance)) {
      widest = WiderByte{static_cast<unsigned char>(b), textAdvances[b], altAdvances[b]};
    }
  }
  return widest;
}

std::optional<WiderDoubleByte> FindWiderDoubleByte(dev::Device& device, const dev::FontSpec& text,
                                                   const dev::FontSpec& alt) {
  const CharRule& rule = CurrentCharRule();
  // UTF-8 is multi-byte too, but its characters are not lead and trail pairs;
  // FindWiderUtf8Character measures those.
  if (!rule.multiByte || rule.utf8) return std::nullopt;
  const dev::FontId textFont = device.RealizeFont(text);
  const dev::FontId altFont = device.RealizeFont(alt);
  std::array<int, 256> textAdvances{}, altAdvances{};
  std::optional<WiderDoubleByte> widest;
  for (int l = 0; l < 256; ++l) {
    if (rule.length[l] != 2) continue;  // not a lead byte
    const auto leadByte = static_cast<unsigned char>(l);
    // Both arrays are reused for each lead byte, so the two calls must come before the trail loop
    // compares them.
    device.GetDoubleByteAdvances(textFont, leadByte, textAdvances);
    device.GetDoubleByteAdvances(altFont, leadByte, altAdvances);
    for (int t = kLowestTrailByte; t < 256; ++t) {
      const int excess = textAdvances[t] - altAdvances[t];
      if (excess > 0 && (!widest || excess > widest->textAdvance - widest->altAdvance)) {
        widest = WiderDoubleByte{leadByte, static_cast<unsigned char>(t), textAdvances[t],
                                 altAdvances[t]};
      }
    }
  }
  return widest;
}

std::optional<WiderUtf8Character> FindWiderUtf8Character(dev::Device& device,
                                                         const dev::FontSpec& text,
                                                         const dev::FontSpec& alt,
                                                         const Utf8Characters& met) {
  const int codePage = _getmbcp();
  // The code page is process state that decides how bytes are read, so it is switched before the
  // fonts are realized and measured. A return added between here and the restoring call below must
  // restore it too.
  if (codePage != kUtf8CodePage) _setmbcp(kUtf8CodePage);
  const dev::FontId textFont = device.RealizeFont(text);
  const dev::FontId altFont = device.RealizeFont(alt);
  std::optional<WiderUtf8Character> widest;
  // Shared by both passes below, so single bytes and longer characters compete for one result. Of
  // equal excesses the first one considered stays, which makes the order of the calls matter.
  auto consider = [&](char32_t c, unsigned char badByte, int textAdvance, int altAdvance) {
    const int excess = textAdvance - altAdvance;
    if (excess > 0 && (!widest || excess > widest->textAdvance - widest->altAdvance))
      widest = WiderUtf8Character{c, badByte, textAdvance, altAdvance};
  };
  std::array<int, 256> textAdvances{}, altAdvances{};
  device.GetAdvances(textFont, textAdvances);
  device.GetAdvances(altFont, altAdvances);
  for (int b = 32; b < 256; ++b) {
    // Only bytes that the sources hold count: a wider glyph that no source uses does not fail the
    // run.
    if (b == 127 || !met.HasByte(static_cast<unsigned char>(b))) continue;
    // Byte 0x41 is passed as U+0041 with a bad byte of 0, byte 0x93 as U+FFFD with 0x93.
    // CheckUtf8Fonts words its message by whether the bad byte is 0.
    consider(b < 0x80 ? static_cast<char32_t>(b) : 0xFFFD,
             b < 0x80 ? 0 : static_cast<unsigned char>(b), textAdvances[b], altAdvances[b]);
  }
  for (const char32_t c : met.CodePoints()) {
    const std::string bytes = EncodeUtf8(c);
    const int length = static_cast<int>(bytes.size());
    consider(c, 0, device.GetCharAdvance(textFont, bytes.data(), length),
             device.GetCharAdvance(altFont, bytes.data(), length));
  }
  if (codePage != kUtf8CodePage) _setmbcp(codePage);
  return widest;
}

// Compares the whole name without regard to ASCII case: "Mono" is generic, "DejaVu Sans Mono" is
// not. CheckFonts accepts a substitute for such a name without a message.
bool IsGenericFamily(const std::string& family) {
  std::string lower;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes from 0x80 have where char is signed.
  for (char c : family) lower.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
  for (const char* generic : {"monospace", "mono", "sans-serif", "sans serif", "sans", "serif",
                              "system-ui", "cursive", "fantasy"}) {
    if (lower == generic) return true;
  }
  return false;
}

}  // namespace tarvel::print
