// File names as the command-line tools show them in messages: a name may hold any byte but
// '/' and NUL, and written raw to a terminal its control characters would act (retitle the
// window, clear the screen, move the cursor).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvel {

/// `name` with every control character written as an escape, so that it shows as text:
/// "\n", "\t", "\r", "\\" for a backslash, and three octal digits for the other controls
/// ("\033" for ESC, "\177" for DEL). The C1 controls (U+0080 to U+009F, whose CSI starts a
/// sequence as ESC [ does) are escaped byte by byte too, in their UTF-8 form ("\302\233") and
/// as single bytes that begin no UTF-8 character. Every other byte, letters of any script
/// among them, stays as it is. Names without such bytes come back unchanged.
std::string EscapedName(std::string_view name);

/// Writes the text that `format` and the arguments make (as fprintf does) to `stream`, its
/// control characters escaped as EscapedName does, all but a line end that closes it: the
/// one way a message holding a name reaches a terminal. Whether the write failed shows in
/// ferror(stream).
void PrintEscaped(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tarvel
