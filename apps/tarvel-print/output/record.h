// The JSON Lines record of tarvel-print on the test device (docs/record-format.md).
#pragma once

#include <string>
#include <string_view>

namespace tarvel::print {

/// A JSON string of `bytes`: each byte is the character of the same code, so bytes 128 to
/// 255 come out as \u0080 to \u00ff and the record is pure ASCII. Control bytes are
/// escaped (\b \t \n \r, else \u00XX), as are '"' and '\'.
std::string JsonString(std::string_view bytes);

/// "[l,t,r,b]".
std::string JsonRect(long left, long top, long right, long bottom);

}  // namespace tarvel::print
