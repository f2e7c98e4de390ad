// The header line and the empty-body check of a plain POU source.
#include "apps/tarvel-print/inputs/pou_text.h"

namespace tarvel::print {

namespace {

// Both public functions scan the source through ForEachLine, whose callback ends the scan by
// returning false. FindPouHeader stops at the first header line. WhyListingIsEmpty goes past it
// and stops at the first printable line or END keyword, so only the first POU is judged.
constexpr std::string_view kHeaders[] = {"PROGRAM ", "FUNCTION_BLOCK ", "FUNCTION "};
// No blank is required here, unlike in the headers, so "END_PROGRAM;" ends a body too.
constexpr std::string_view kEnds[] = {"END_PROGRAM", "END_FUNCTION_BLOCK", "END_FUNCTION"};
constexpr std::string_view kMarkers[] = {"#info", "#end_info"};

// Calls `f(line)` for each line of `bytes` (CRs removed) until it returns false.
template <typename F>
void ForEachLine(std::string_view bytes, F&& f) {
  // The buffer is reused for each line, so a callback must copy whatever it keeps.
  std::string line;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view raw = bytes.substr(0, end);
    // A final line end adds no empty line: "A\n" gives one call, "A\n\nB" three.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    line.clear();
    for (char c : raw) {
      if (c != '\r') line.push_back(c);
    }
    if (!f(std::string_view(line))) return;
  }
}

template <size_t N>
bool StartsWithAny(std::string_view line, const std::string_view (&words)[N]) {
  for (std::string_view w : words) {
    if (line.starts_with(w)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> FindPouHeader(std::string_view bytes) {
  std::optional<std::string> header;
  ForEachLine(bytes, [&](std::string_view line) {
    if (StartsWithAny(line, kHeaders)) header = std::string(line);
    return !header;
  });
  return header;
}

std::optional<std::string> WhyListingIsEmpty(std::string_view bytes) {
  bool inBody = false;
  bool hasLine = false;
  ForEachLine(bytes, [&](std::string_view line) {
    if (!inBody) {
      inBody = StartsWithAny(line, kHeaders);
      return true;
    }
    if (StartsWithAny(line, kEnds)) return false;
    bool marker = false;
    for (std::string_view m : kMarkers) marker = marker || line.find(m) != line.npos;
    // An empty line counts as printable: after "#info" hasLine is false, and a blank line then
    // makes it true.
    hasLine = !marker;
    return !hasLine;
  });
  if (hasLine) return std::nullopt;
  if (!inBody) {
    return "no line starts with a POU header, so the listing is empty (PROGRAM, "
           "FUNCTION_BLOCK or FUNCTION and a blank must start the line, in capitals)";
  }
  return "the POU's body holds no line to print, so the listing is empty";
}

}  // namespace tarvel::print
