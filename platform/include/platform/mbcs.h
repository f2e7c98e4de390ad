// The process code page and the one rule that cuts its bytes into characters.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

/// Sets the process's multi-byte code page: 1252 (single-byte, the default), one of the
/// double-byte code pages 932, 936, 949 and 950, or 65001 (UTF-8). Returns 0 on success, -1
/// for a code page that is not supported (the code page then stays as it was).
TARVEL_PLATFORM_API int _setmbcp(int codepage);

/// The process's multi-byte code page.
TARVEL_PLATFORM_API int _getmbcp();

/// Non-zero when byte `c` can begin a character of more than one byte in the process code
/// page: a lead byte of a double-byte code page, or 0xC2-0xF4 in UTF-8. Pure table test,
/// without context: always 0 in a single-byte code page.
TARVEL_PLATFORM_API int _ismbblead(unsigned int c);

/// -1 when the byte at `current` is a lead byte (_ismbblead) at a character boundary, the
/// boundaries being found by scanning from `str` (the start of the string, or a known
/// character boundary) up to `current` with tarvel::CharLength; else 0. A trail byte whose
/// value lies in the lead range is not a lead byte. A lead byte that starts no valid
/// character (a lone one) is a character of its own and is still reported as a lead byte:
/// CharLength tells how long the character is. Both pointers must be non-null and `current`
/// must not precede `str`; otherwise 0. The scan stops at a NUL.
TARVEL_PLATFORM_API int _ismbslead(const unsigned char* str, const unsigned char* current);

namespace tarvel {

/// The UTF-8 code page.
inline constexpr int kUtf8CodePage = 65001;

/// The lowest byte that is a trail byte in any of the double-byte code pages: the bytes
/// below it (NUL, tab, CR, LF, blank, '.', ':', ';' among them) are always characters of
/// their own, even right after a lead byte. In UTF-8 every byte below 0x80 is a character
/// of its own anyway.
inline constexpr unsigned char kLowestTrailByte = 0x40;

/// How the process code page cuts bytes into characters. Stable for as long as the code
/// page is not changed; fetched once per scan (CurrentCharRule) for hot loops.
struct CharRule {
  int codePage = 1252;
  /// By first byte: 1 when the byte is a character by itself whatever follows it; else the
  /// length of the character it begins when the bytes after it complete one (2 for a lead
  /// byte of a double-byte code page; 2, 3 or 4 for a UTF-8 lead byte).
  unsigned char length[256] = {};
  bool utf8 = false;       ///< the code page is UTF-8
  bool multiByte = false;  ///< some character is longer than one byte
};

/// The rule of the process code page.
TARVEL_PLATFORM_API const CharRule& CurrentCharRule();

/// The rule of code page `codePage` (one that _setmbcp takes), whatever the process code
/// page is; null for a code page that is not supported.
TARVEL_PLATFORM_API const CharRule* CharRuleOf(int codePage);

/// True when characters of the process code page can be longer than one byte.
inline bool IsMultiByteCodePage() { return CurrentCharRule().multiByte; }

/// True when the process code page is UTF-8.
inline bool IsUtf8CodePage() { return CurrentCharRule().utf8; }

/// Length in bytes of the character that starts at `p`, one of `n` (>= 1) bytes left.
///
/// The one rule for every scan, search, measure and cut of the platform and the module:
/// - single-byte code page: always 1.
/// - double-byte code page: 2 for a lead byte followed by a byte of kLowestTrailByte or more;
///   a lead byte followed by a lower byte (CR, LF, tab, blank, NUL ...) or by nothing stands
///   alone (1), and the byte after it starts the next character.
/// - UTF-8: the length of a valid sequence (2 to 4); 1 for every byte that does not start
///   one: ASCII, a stray continuation byte, 0xC0, 0xC1, 0xF5-0xFF, a lead byte whose
///   sequence is truncated, overlong (0xE0 before 0x80-0x9F, 0xF0 before 0x80-0x8F), a
///   surrogate (0xED before 0xA0-0xBF) or above U+10FFFF (0xF4 before 0x90-0xBF). Such a
///   byte is a character of its own; the bytes after it are judged afresh, so a CR, LF,
///   tab, blank or delimiter after it keeps its meaning.
/// Bytes are read only as far as the character goes, so a NUL-terminated string may be
/// passed with `n` larger than what is left of it.
inline int CharLength(const CharRule& rule, const unsigned char* p, size_t n) {
  const unsigned len = rule.length[p[0]];
  if (len == 1 || n < len) return 1;
  if (!rule.utf8) return p[1] >= kLowestTrailByte ? 2 : 1;
  unsigned char lo = 0x80, hi = 0xBF;
  switch (p[0]) {
    case 0xE0:  // shorter forms are overlong
      lo = 0xA0;
      break;
    case 0xED:  // U+D800-U+DFFF are surrogates
      hi = 0x9F;
      break;
    case 0xF0:  // shorter forms are overlong
      lo = 0x90;
      break;
    case 0xF4:  // above U+10FFFF
      hi = 0x8F;
      break;
    default:
      break;
  }
  if (p[1] < lo || p[1] > hi) return 1;
  for (unsigned k = 2; k < len; ++k)
    if ((p[k] & 0xC0) != 0x80) return 1;
  return static_cast<int>(len);
}

inline int CharLength(const CharRule& rule, const char* p, size_t n) {
  return CharLength(rule, reinterpret_cast<const unsigned char*>(p), n);
}

/// CharLength with the rule of the process code page.
inline int CharLength(const char* p, int n) {
  return CharLength(CurrentCharRule(), reinterpret_cast<const unsigned char*>(p),
                    n < 1 ? 1 : static_cast<size_t>(n));
}

/// The code point of the valid UTF-8 sequence of `length` bytes at `p` (as CharLength gave).
inline char32_t DecodeUtf8(const unsigned char* p, int length) {
  switch (length) {
    case 2:
      return (static_cast<char32_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (static_cast<char32_t>(p[0] & 0x0F) << 12) |
             (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    case 4:
      return (static_cast<char32_t>(p[0] & 0x07) << 18) |
             (static_cast<char32_t>(p[1] & 0x3F) << 12) |
             (static_cast<char32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    default:
      return p[0];
  }
}

/// The iconv name of the double-byte code page 932, 936, 949 or 950; nullptr for any other.
inline const char* DoubleByteIconvName(int codePage) {
  switch (codePage) {
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
  }
  return nullptr;
}

/// Appends the UTF-8 bytes of code point `c` (at most U+10FFFF) to `out`.
inline void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// True for an East Asian wide or full-width character (CJK ideographs, kana, Hangul
/// syllables, full-width forms, the wide emoji): one that takes two cells of a fixed-pitch
/// font and, like a double-byte character, is a place where DrawText may break a line.
TARVEL_PLATFORM_API bool IsWideCharacter(char32_t c);

/// True for a nonspacing or enclosing combining mark (Unicode general category Mn or Me,
/// e.g. U+0301 COMBINING ACUTE ACCENT, U+20DD COMBINING ENCLOSING CIRCLE): one drawn over
/// or under the character before it, taking no room of its own.
TARVEL_PLATFORM_API bool IsCombiningMark(char32_t c);

}  // namespace tarvel
