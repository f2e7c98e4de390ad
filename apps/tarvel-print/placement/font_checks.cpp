// The checks of a run's fonts on its output device.
#include "apps/tarvel-print/placement/font_checks.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "apps/common/escaped_name.h"
#include "apps/tarvel-print/placement/fonts.h"

namespace tarvel::print {

namespace {

// Gives the message that the text font is wider than the alternate on `shown`; 2.
int RefuseWiderTextFont(const Options& o, const FoundFamilies& found, const char* shown,
                        int textAdvance, int altAdvance) {
  PrintEscaped(stderr,
               "tarvel-print: the text font \"%s\" %g pt is wider than the alternate font \"%s\" "
               "%g pt (%s: %d units against %d): the module measures lines in the alternate font, "
               "so drawn lines would not fit. Choose a narrower --font or a wider --alt-font\n",
               found.text.c_str(), o.textFont.points, found.alt.c_str(), o.altFont->points, shown,
               textAdvance, altAdvance);
  return 2;
}

}  // namespace

int CheckFonts(const Options& o, OutputDevice& out, FoundFamilies* found) {
  const int dpi = o.EffectiveDpi();
  const dev::FontSpec text = SpecOf(o.textFont, out.TextFace(o), dpi);
  const dev::FontSpec alt = SpecOf(*o.altFont, out.AltFace(o), dpi);
  // A misspelled or missing family would print in whatever fontconfig finds instead.
  const struct {
    const char* option;
    const dev::FontSpec& spec;
    std::string& found;
  } fonts[] = {{"--font", text, found->text}, {"--alt-font", alt, found->alt}};
  for (int i = 0; i < 2; ++i) {
    const std::string asked = fonts[i].spec.face;
    if (i == 1 && asked == fonts[0].spec.face) {  // the same family: told once
      found->alt = found->text;
      continue;
    }
    const std::optional<std::string> substitute = out.SubstituteFor(fonts[i].spec);
    fonts[i].found = substitute.value_or(asked);
    if (!substitute || IsGenericFamily(asked)) continue;
    if (o.fontSubstitute) {
      PrintEscaped(stderr,
                   "tarvel-print: font family \"%s\" (%s) not found: printing with \"%s\"\n",
                   asked.c_str(), fonts[i].option, substitute->c_str());
      continue;
    }
    PrintEscaped(
        stderr,
        "tarvel-print: font family \"%s\" (%s) not found; fontconfig would print with "
        "\"%s\". Name an installed family (fc-list : family), or allow the substitute with "
        "--font-substitute\n",
        asked.c_str(), fonts[i].option, substitute->c_str());
    return 2;
  }
  for (const std::string& family : o.fallbackFonts) {
    if (out.FamilyInstalled(family)) continue;
    PrintEscaped(stderr,
                 "tarvel-print: font family \"%s\" (--fallback-font) not found. Name an "
                 "installed family (fc-list : family)\n",
                 family.c_str());
    return 2;
  }
  // The widest excess: a single byte, else a double-byte character (measured through the
  // fallback fonts when the family has none of its own).
  char shown[48] = "";
  int textAdvance = 0, altAdvance = 0;
  if (const std::optional<WiderByte> wider = FindWiderByte(*out.device(), text, alt)) {
    snprintf(shown, sizeof shown, wider->byte < 128 ? "'%c'" : "byte 0x%02X", wider->byte);
    textAdvance = wider->textAdvance;
    altAdvance = wider->altAdvance;
  } else if (const std::optional<WiderDoubleByte> wide =
                 FindWiderDoubleByte(*out.device(), text, alt)) {
    snprintf(shown, sizeof shown, "double-byte character 0x%02X%02X", wide->lead, wide->trail);
    textAdvance = wide->textAdvance;
    altAdvance = wide->altAdvance;
  }
  if (*shown != '\0') return RefuseWiderTextFont(o, *found, shown, textAdvance, altAdvance);
  return 0;
}

int CheckUtf8Fonts(const Options& o, OutputDevice& out, const FoundFamilies& found,
                   const Utf8Characters& met) {
  const int dpi = o.EffectiveDpi();
  const std::optional<WiderUtf8Character> wider =
      FindWiderUtf8Character(*out.device(), SpecOf(o.textFont, out.TextFace(o), dpi),
                             SpecOf(*o.altFont, out.AltFace(o), dpi), met);
  if (!wider) return 0;
  char shown[64];
  if (wider->badByte != 0) {
    snprintf(shown, sizeof shown, "byte 0x%02X of a UTF-8 source, drawn as U+FFFD", wider->badByte);
  } else {
    // The character itself too, unless it is a control character (C1) with no glyph.
    const bool visible = wider->codePoint < 0x80 || wider->codePoint >= 0xA0;
    snprintf(shown, sizeof shown, "U+%04X%s%s", static_cast<unsigned>(wider->codePoint),
             visible ? " " : "", visible ? EncodeUtf8(wider->codePoint).c_str() : "");
  }
  return RefuseWiderTextFont(o, found, shown, wider->textAdvance, wider->altAdvance);
}

std::string MissingCharacters(const Options& o, OutputDevice& out, std::string_view text) {
  const std::vector<std::pair<char32_t, size_t>> missing =
      out.MissingCharacters(SpecOf(o.textFont, out.TextFace(o), o.EffectiveDpi()), text);
  if (missing.empty()) return "";
  // A few named with the line they are first on, then how many more.
  constexpr size_t kNamed = 3;
  std::string named;
  size_t line = 1, counted = 0;
  for (size_t k = 0; k < missing.size() && k < kNamed; ++k) {
    // The characters come in the order met, so the lines are counted in one pass.
    line +=
        static_cast<size_t>(std::count(text.begin() + static_cast<long>(counted),
                                       text.begin() + static_cast<long>(missing[k].second), '\n'));
    counted = missing[k].second;
    char one[48];
    snprintf(one, sizeof one, "U+%04X (line %zu)", static_cast<unsigned>(missing[k].first), line);
    if (k > 0) named += k + 1 == missing.size() ? " and " : ", ";
    named += one;
  }
  if (missing.size() > kNamed) {
    const size_t more = missing.size() - kNamed;
    named +=
        " and " + std::to_string(more) + (more == 1 ? " other character" : " other characters");
  }
  return "no installed font draws " + named +
         (missing.size() == 1 ? "; it prints as a box" : "; they print as boxes");
}

}  // namespace tarvel::print
