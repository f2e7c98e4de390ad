// What tarvel-print sees of a plain POU source before the module reads it: the header line
// and whether the listing will be empty. The module's extraction rules, as far as the host
// needs them: a header line starts with "PROGRAM ", "FUNCTION_BLOCK " or "FUNCTION " (in
// capitals, the blank included, at the start of the line); the body ends at a line that
// starts with "END_PROGRAM", "END_FUNCTION_BLOCK" or "END_FUNCTION"; lines holding "#info" or
// "#end_info" anywhere are left out; CRs are not part of a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::print {

/// The first header line of the plain source `bytes` (without its line end), or nullopt
/// when no line starts with a header keyword.
std::optional<std::string> FindPouHeader(std::string_view bytes);

/// Why the listing of the plain source `bytes` would be empty, for a warning; nullopt when
/// its body holds at least one line.
std::optional<std::string> WhyListingIsEmpty(std::string_view bytes);

}  // namespace tarvel::print
