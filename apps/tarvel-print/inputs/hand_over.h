// Handing a block of source lines to the module in the form it prints.
//
// The module prints one POU: it skips lines up to a header line ("PROGRAM ", "FUNCTION_BLOCK "
// or "FUNCTION " at the start, in capitals), prints every line after it, and stops at a line
// that starts with "END_PROGRAM" or "END_FUNCTION" (which covers "END_FUNCTION_BLOCK"); a line
// holding "#info" or "#end_info" anywhere is left out (the workbench marks its own lines with
// them). HandOverLines makes that file for any list of lines a reader wants printed:
// - the header: the POU's own, in the form the module knows, or for a block that prints
//   whole (a TYPE block, a comment) a header line of its own, so that every given line,
//   the block's first and last included, is body;
// - each line without its trailing blanks and tabs (no continuation row, no page, made of
//   whitespace), its tabs expanded to blanks at stops every tabSize columns (a character is
//   one column, a double-byte character two), so that columns line up as written and the
//   module's wrapping breaks there as at blanks; at 8, the module's own stops, tabs stay;
// - no END line: the module's listing runs to the end of the file.
// What the module's rules would still leave out is gathered in LeftOut, to be said in
// warnings: the marker lines, and a line that starts with an END keyword (in a comment or a
// string, or a stray one between blocks; the module would end the listing there): that line
// cannot be printed, and the lines after it go on in an element of their own (a POU's or a
// declaration block's captioned "... (continued)").
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/tarvel-print/inputs/reader.h"

namespace tarvel::print {

/// What the module's rules leave out of a source, over all its elements.
struct LeftOut {
  int markerLines = 0;      ///< lines holding "#info" or "#end_info"
  int firstMarkerLine = 0;  ///< the first of them (source line, from 1)
  /// Lines starting with an END keyword that the module would end a listing at, with the
  /// caption of the element they are in.
  std::vector<std::pair<int, std::string>> endLines;
};

/// How the lines are handed over.
struct HandOverSettings {
  int tabSize = 8;      ///< 1 to 16
  int codePage = 1252;  ///< of the lines (to count columns)
};

/// Appends to `*out` the element(s) that print `lines`, the source lines numbered from
/// `firstNumber`. `base` gives kind, caption, name, parent and the element's line range
/// (firstLine/lastLine: a POU's header and END lines included); `header` is a POU's header
/// line in the form the module knows ("FUNCTION_BLOCK FB_Doser"), or empty for a block
/// whose every line is body. A kText block whose lines are all blank (or all marker lines)
/// gives no element. Adds what is left out to `*leftOut`.
void HandOverLines(const Element& base, std::string_view header,
                   std::span<const std::string_view> lines, int firstNumber,
                   const HandOverSettings& settings, std::vector<Element>* out, LeftOut* leftOut);

/// The warnings for `leftOut`, appended to `*warnings`.
void WarnLeftOut(const LeftOut& leftOut, std::vector<std::string>* warnings);

/// `line` without its trailing blanks and tabs and with its tabs expanded to stops every
/// `tabSize` columns, in the code page of `settings` (tabs stay at 8, the module's stops).
std::string ExpandLine(std::string_view line, const HandOverSettings& settings);

}  // namespace tarvel::print
