// The module's file for a block of lines, and what its rules leave out.
#include "apps/tarvel-print/inputs/hand_over.h"

#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

// The header of a block that prints whole: the module drops it, and every line after it is
// body.
constexpr std::string_view kWholeBlockHeader = "PROGRAM \n";

// The module's own tab stops, in average character widths.
constexpr int kModuleTabSize = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EndsListing(std::string_view line) {
  return line.starts_with("END_PROGRAM") || line.starts_with("END_FUNCTION");
}

bool IsMarkerLine(std::string_view line) {
  return line.find("#info") != line.npos || line.find("#end_info") != line.npos;
}

}  // namespace

std::string ExpandLine(std::string_view line, const HandOverSettings& settings) {
  line = TrimEnd(line);
  // At stops of 8 the tabs go over as they are: the module draws its own stops every 8
  // average character widths, the same columns in a fixed-pitch font, and a tab is a place to
  // break as a blank is. Blanks in their place would only cost a glyph each to draw.
  if (settings.tabSize == kModuleTabSize || line.find('\t') == line.npos) {
    return std::string(line);
  }
  const CharRule* rule = CharRuleOf(settings.codePage);
  const int tab = settings.tabSize < 1 ? 1 : settings.tabSize;
  std::string out;
  out.reserve(line.size() + 16);
  size_t column = 0;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      const size_t next = (column / tab + 1) * tab;
      out.append(next - column, ' ');
      column = next;
      ++i;
      continue;
    }
    const size_t len =
        rule != nullptr ? static_cast<size_t>(CharLength(*rule, line.data() + i, line.size() - i))
                        : 1;
    out.append(line.data() + i, len);
    // A double-byte character takes two columns, as it takes twice the width; a UTF-8
    // character one.
    column += rule != nullptr && rule->utf8 ? 1 : len;
    i += len;
  }
  return out;
}

void HandOverLines(const Element& base, std::string_view header,
                   std::span<const std::string_view> lines, int firstNumber,
                   const HandOverSettings& settings, std::vector<Element>* out, LeftOut* leftOut) {
  const std::string head =
      header.empty() ? std::string(kWholeBlockHeader) : std::string(header) + "\n";
  Element part = base;
  part.moduleText = head;
  bool printable = false;  // the part holds a line the module prints that is not blank
  bool continued = false;
  auto finish = [&](int lastLine) {
    if (continued && part.moduleText.size() == head.size()) return;  // nothing after the cut
    if (base.kind == ElementKind::kText && !printable) return;
    part.lastLine = lastLine;
    out->push_back(std::move(part));
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const int number = firstNumber + static_cast<int>(k);
    std::string line = ExpandLine(lines[k], settings);
    if (EndsListing(line)) {
      leftOut->endLines.push_back({number, base.caption});
      finish(number - 1);
      part = base;
      if (base.kind != ElementKind::kText) part.caption += " (continued)";
      part.continued = true;
      part.moduleText = head;
      part.firstLine = number + 1;
      printable = false;
      continued = true;
      continue;
    }
    if (IsMarkerLine(line)) {
      if (leftOut->markerLines++ == 0) leftOut->firstMarkerLine = number;
    } else if (!line.empty()) {
      printable = true;
    }
    part.moduleText += line;
    part.moduleText += '\n';
  }
  finish(base.lastLine);
}

void WarnLeftOut(const LeftOut& l, std::vector<std::string>* warnings) {
  if (l.markerLines > 0) {
    warnings->push_back(std::to_string(l.markerLines) +
                        (l.markerLines == 1 ? " line holds" : " lines hold") +
                        " #info or #end_info and " + (l.markerLines == 1 ? "is" : "are") +
                        " not printed (the first: line " + std::to_string(l.firstMarkerLine) +
                        "); the workbench marks its own lines with these words");
  }
  for (const auto& [line, caption] : l.endLines) {
    warnings->push_back("line " + std::to_string(line) + " (in " + caption +
                        ") starts with END_PROGRAM or END_FUNCTION and is not printed: the "
                        "module ends a listing at such a line; the lines after it print on");
  }
}

}  // namespace tarvel::print
