// Run-time library calls whose Windows results differ from the Linux C library's: "%lx" into
// a 32-bit long, and the character class of a byte in the "C" locale.
#pragma once

#include "platform/types.h"

namespace tarvel {

/// `sscanf(psz, "%lx", pValue)` as on Windows, where a long has 32 bits (on 64-bit Linux it
/// has 64, which would change the value a caller keeps): leading white space, an optional
/// sign, an optional "0x" or "0X", then hexadecimal digits up to the first byte that is none.
/// The value is the number modulo 2^32 (negated for '-') as a 32-bit word. Returns 1 and
/// stores the value when a number was read ("0x" alone reads as 0), else 0 and leaves
/// `*pValue` as it was. A null `psz` or `pValue` reads nothing.
TARVEL_PLATFORM_API int ScanHexLong(const char* psz, LONG* pValue);

/// `isalnum` of the byte `c` taken as an unsigned character, in the "C" locale as the
/// module runs on Windows: true for the ASCII letters and digits only, whatever locale the
/// process has set (a byte above 127 is never a letter here).
TARVEL_PLATFORM_API bool IsAlnumByte(unsigned char c);

}  // namespace tarvel

#include <cstdio>

namespace tarvel {

/// `fopen(pszPath, "rb")` for a regular file only: a directory, a FIFO, a device or a socket
/// gives null with errno EISDIR or EINVAL, and opening never blocks (a FIFO without a writer
/// would hold fopen up). Read with fread and close with fclose as usual.
TARVEL_PLATFORM_API FILE* OpenRegularFileForReading(const char* pszPath);

}  // namespace tarvel
