// The process code page and the lead-byte tests of double-byte code pages.
#pragma once

#include <cstddef>

#include "platform/types.h"

/// Sets the process's multi-byte code page: 1252 (single-byte, the default) or one of the
/// double-byte code pages 932, 936, 949 and 950. Returns 0 on success, -1 for a code page
/// that is not supported (the code page then stays as it was).
TARVEL_PLATFORM_API int _setmbcp(int codepage);

/// The process's multi-byte code page.
TARVEL_PLATFORM_API int _getmbcp();

/// Non-zero when byte `c` lies in a lead-byte range of the process code page. Pure table
/// test, without context: always 0 in a single-byte code page.
TARVEL_PLATFORM_API int _ismbblead(unsigned int c);

/// -1 when the byte at `current` is a lead byte, judged by scanning from `str` (the start
/// of the string, or a known character boundary) up to `current`; else 0. A trail byte
/// whose value lies in the lead range is not a lead byte; a byte below kLowestTrailByte
/// (a NUL or CR, say) is never a trail byte, so a lead byte before it stands alone (and is
/// still reported as a lead byte: CharLength tells whether it starts a double-byte
/// character). Both pointers must be non-null and `current` must not precede `str`;
/// otherwise 0.
TARVEL_PLATFORM_API int _ismbslead(const unsigned char* str, const unsigned char* current);

namespace tarvel {

/// The lead-byte table of the process code page: entry b is true when b is a lead byte.
/// Stable for as long as the code page is not changed; meant for hot loops.
TARVEL_PLATFORM_API const bool* LeadByteTable();

/// True when the process code page is a double-byte one.
TARVEL_PLATFORM_API bool IsDoubleByteCodePage();

/// The lowest byte that is a trail byte in any of the double-byte code pages: the bytes
/// below it (NUL, tab, CR, LF, blank, '.', ':', ';' among them) are always characters of
/// their own, even right after a lead byte.
inline constexpr unsigned char kLowestTrailByte = 0x40;

/// True when the `n` bytes left at `p` start with a double-byte character: a lead byte by
/// `lead` (LeadByteTable(), fetched once per scan) followed by a byte that can be a trail
/// byte. A lead byte followed by a byte below kLowestTrailByte, or by nothing, is a lone
/// lead byte: a single-byte character of its own, and the byte after it starts the next.
inline bool IsDoubleByteChar(const bool* lead, const unsigned char* p, size_t n) {
  return n >= 2 && lead[p[0]] && p[1] >= kLowestTrailByte;
}

inline bool IsDoubleByteChar(const bool* lead, const char* p, size_t n) {
  return IsDoubleByteChar(lead, reinterpret_cast<const unsigned char*>(p), n);
}

/// IsDoubleByteChar with the process code page's table.
inline bool IsDoubleByteChar(const unsigned char* p, size_t n) {
  return IsDoubleByteChar(LeadByteTable(), p, n);
}

inline bool IsDoubleByteChar(const char* p, size_t n) {
  return IsDoubleByteChar(LeadByteTable(), p, n);
}

/// Length in bytes of the character starting at `p`, which is one of `n` bytes left:
/// 2 for a double-byte character (IsDoubleByteChar), else 1.
inline int CharLength(const char* p, int n) {
  return (n >= 2 && IsDoubleByteChar(p, static_cast<size_t>(n))) ? 2 : 1;
}

}  // namespace tarvel
