// Taking pieces off a text in one pass over its bytes (the wrapping rules of layout_engine.h).
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/layout_engine.h"
#include "platform/mbcs.h"

namespace tarvel::layout {

size_t FindCarriageReturn(const char* data, size_t size, size_t from) {
  if (from >= size) return size;
  const CharRule& rule = CurrentCharRule();
  // A CR is never inside a character of a single-byte or UTF-8 code page.
  if (!rule.multiByte || rule.utf8) {
    const void* hit = memchr(data + from, '\r', size - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : size;
  }
  for (size_t i = from; i < size;) {
    if (data[i] == '\r') return i;
    i += static_cast<size_t>(CharLength(rule, data + i, size - i));
  }
  return size;
}

namespace {

// The first tab, CR or NUL in [i, hi), or `hi`, in a single-byte code page: the bytes that
// end a run of simple bytes there. With `high` (UTF-8) a byte from 0x80 on ends it too.
size_t NextSpecialByte(const unsigned char* d, size_t i, size_t hi, bool high) {
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  const int highMask = high ? 0xFFFF : 0;
  while (i + 16 <= hi) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr)),
                               _mm_cmpeq_epi8(v, nul));
    // The sign bits of the bytes themselves mark those from 0x80 on.
    int bits = _mm_movemask_epi8(hit) | (_mm_movemask_epi8(v) & highMask);
    if (bits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
    i += 16;
  }
#endif
  while (i < hi && d[i] != '\t' && d[i] != '\r' && d[i] != 0 && !(high && d[i] >= 0x80)) ++i;
  return i;
}

// True when `p` starts a two-byte UTF-8 character (U+0080-U+07FF). The byte after `p` is
// read: at the end of the text it is the CString's NUL.
inline bool IsTwoByteUtf8(const unsigned char* p) {
  return p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80;
}

// Set bits of a mask (without the popcount instruction, which the baseline x86-64 lacks:
// the builtin would be a call).
inline unsigned Popcount32(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// How far a run of letters goes in UTF-8 when every ASCII letter and word end and every
// two-byte character advance the same.
struct LetterScan {
  size_t pos = 0;      // the first byte that ends the run, or the character that passed
  size_t chars = 0;    // characters before `pos`
  bool passed = false;  // character number `limit` (from 0) starts at `pos`
  size_t length = 1;   // its length, when passed
};

// Scans ASCII bytes other than tab, CR and NUL, and valid two-byte UTF-8 characters, from
// `i`, counting characters; stops at any other byte, or at the start of the character that
// would be number `limit + 1`.
LetterScan ScanLettersUtf8(const unsigned char* d, size_t i, size_t size, size_t limit) {
  LetterScan scan;
  for (;;) {
#if defined(__SSE2__)
    // 32 bytes a step, as bit masks: bit k stands for byte i + k.
    while (i + 32 <= size) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 16));
      auto bits = [](__m128i m0, __m128i m1) {
        return static_cast<uint32_t>(_mm_movemask_epi8(m0)) |
               (static_cast<uint32_t>(_mm_movemask_epi8(m1)) << 16);
      };
      const uint32_t high = bits(v0, v1);
      // Tab, CR and NUL, in one compare: every byte below 14. The other control bytes among
      // them stop the step too, and are taken one at a time below.
      const __m128i fourteen = _mm_set1_epi8(14);
      uint32_t stops = bits(_mm_cmplt_epi8(v0, fourteen), _mm_cmplt_epi8(v1, fourteen)) & ~high;
      uint32_t cont = 0, lead = 0;
      unsigned end;
      if (high == 0) {  // ASCII only
        end = stops != 0 ? static_cast<unsigned>(__builtin_ctz(stops)) : 32u;
      } else {
        // As signed bytes, 0x80-0xBF (continuation) are below -64, 0xC2-0xDF (two-byte
        // lead bytes) between -63 and -32.
        const __m128i c = _mm_set1_epi8(-64), l0 = _mm_set1_epi8(-63), l1 = _mm_set1_epi8(-32);
        cont = bits(_mm_cmplt_epi8(v0, c), _mm_cmplt_epi8(v1, c));
        lead = bits(_mm_and_si128(_mm_cmpgt_epi8(v0, l0), _mm_cmplt_epi8(v0, l1)),
                    _mm_and_si128(_mm_cmpgt_epi8(v1, l0), _mm_cmplt_epi8(v1, l1)));
        const uint32_t other = high & ~cont & ~lead;
        const uint32_t badCont = cont & ~(lead << 1);
        // A lead byte in the last place is judged with the next step.
        const uint32_t badLead = lead & ~(cont >> 1) & 0x7FFFFFFFu;
        stops |= other | badCont | badLead;
        end = stops != 0 ? static_cast<unsigned>(__builtin_ctz(stops))
              : (lead >> 31) != 0 ? 31u
                                  : 32u;
      }
      const uint32_t mask = end >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << end) - 1;
      const unsigned chars = end - Popcount32(cont & mask);
      if (scan.chars + chars > limit) {
        // The character that passes the limit starts in this step: drop the starts before
        // it.
        uint32_t starts = ~cont & mask;
        for (size_t k = limit - scan.chars; k > 0; --k) starts &= starts - 1;
        const unsigned at = static_cast<unsigned>(__builtin_ctz(starts));
        scan.chars = limit;
        scan.pos = i + at;
        scan.passed = true;
        scan.length = (lead >> at) & 1u ? 2 : 1;
        return scan;
      }
      scan.chars += chars;
      i += end;
      if (stops != 0) break;  // the byte that stopped the step is judged below
    }
#endif
    // One character: a letter, a word end or a two-byte character, or the end of the run.
    const unsigned char b = d[i];
    size_t step = 1;
    if (b >= 0x80) {
      if (!IsTwoByteUtf8(d + i)) break;
      step = 2;
    } else if (b == '\t' || b == '\r' || b == 0) {
      break;  // the NUL after the text ends the run too
    }
    if (scan.chars == limit) {
      scan.passed = true;
      scan.length = step;
      break;
    }
    ++scan.chars;
    i += step;
  }
  scan.pos = i;
  return scan;
}

// Just past the last delimiter byte (blank, full stop, colon, semicolon, LF) in [lo, hi), or
// `lo` when there is none. The bytes must all be single-byte characters, or UTF-8 ones
// (whose bytes are never below 0x80).
size_t AfterLastDelimiter(const unsigned char* d, size_t lo, size_t hi) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i stop = _mm_set1_epi8('.');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i lf = _mm_set1_epi8('\n');
  while (hi - lo >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + hi - 16));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, stop)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, semicolon))),
        _mm_cmpeq_epi8(v, lf));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (bits != 0) return hi - 16 + static_cast<size_t>(32 - __builtin_clz(bits));
    hi -= 16;
  }
#endif
  for (; hi > lo; --hi) {
    unsigned char c = d[hi - 1];
    if (c == ' ' || c == '.' || c == ':' || c == ';' || c == '\n') return hi;
  }
  return lo;
}

// Where the text goes on after a source line whose CR is at `cr`: past the CR and past one
// LF or CR right after it.
size_t AfterLine(const TextCursor& c, size_t cr) {
  size_t next = cr + 1;
  if (next < c.size && (c.data[next] == '\n' || c.data[next] == '\r')) ++next;
  return next;
}

}  // namespace

Piece TakePiece(FontWidths& widths, TextCursor& cursor, int64_t gutter, int64_t available,
                bool& continuation) {
  const size_t start = cursor.pos;
  if (cursor.AtEnd()) return Piece{start, start, false};

  const unsigned char* d = reinterpret_cast<const unsigned char*>(cursor.data);
  const size_t size = cursor.size;
  // A piece fits while G + width < A, that is while its width stays below `limit`.
  const int64_t limit = available - gutter;
  int64_t pen = 0;
  size_t wordStart = start;  // end of the words that fit so far
  size_t i = start;          // start of the character being measured
  size_t cr = size;          // the line's CR, once reached
  size_t charLength = 1;     // byte length of the character at i

  const int* fast = widths.FastAdvances();
  const int16_t* pairs = widths.PairAdvances();
  const int64_t interval = widths.TabInterval();
  int64_t nextStop = interval;  // the first stop after the last tab, or after the start
  const int uniform = widths.UniformAdvance();
  const CharRule& rule = widths.rule();
  const bool utf8 = rule.utf8;
  size_t runStart = start;
  // The words end after the last delimiter of the run [runStart, end), if it has one.
  auto lookBack = [&](size_t end) {
    size_t after = AfterLastDelimiter(d, runStart, end);
    if (after > runStart) wordStart = after;
  };
  for (;;) {
    // Runs of single-byte letters and word ends, the bulk of any text, up to the next byte
    // that needs more care; the NUL after the text ends every run. Word ends are only looked
    // for when they matter (the run passes the limit, or goes on after a byte that is not a
    // delimiter), since most lines fit whole.
    runStart = i;
    bool passed = false;
    if (uniform >= 0) {
      // Every letter and word end advances the same: a run is measured by its length, and
      // looked at no further than the limit (a long line is not searched to its end for
      // every piece).
      const int64_t room = limit - pen;
      if (room <= 0) {
        if (fast[d[i]] >= 0) {  // the piece's first character, and it does not fit
          pen += uniform;
          passed = true;
        }
      } else {
        size_t fit = SIZE_MAX;  // characters that still fit
        if (uniform > 0) fit = static_cast<size_t>((room - 1) / uniform);
        if (utf8 && widths.TwoByteUniformKnown()) {
          // Two-byte UTF-8 characters (accented letters, Greek, Cyrillic) are as wide as the
          // rest: they stay in the run; their bytes are never delimiters.
          const LetterScan scan = ScanLettersUtf8(d, i, size, fit);
          pen += static_cast<int64_t>(scan.chars) * uniform;
          i = scan.pos;
          if (scan.passed) {
            charLength = scan.length;
            pen += uniform;
            passed = true;
          }
          goto runEnded;
        }
        const size_t hi = fit < size - i ? i + fit + 1 : size;
        const size_t runEnd = NextSpecialByte(d, i, hi, utf8);
        const size_t n = runEnd - i;
        if (n > fit) {
          // The byte after the last that fits reaches the limit.
          i += fit;
          pen += static_cast<int64_t>(fit + 1) * uniform;
          passed = true;
        } else {
          pen += static_cast<int64_t>(n) * uniform;
          i = runEnd;
          fit -= n;
          // The first two-byte UTF-8 character: are they all as wide as the rest?
          if (utf8 && IsTwoByteUtf8(d + i) && widths.TwoByteUniform()) {
            const LetterScan scan = ScanLettersUtf8(d, i, size, fit);
            pen += static_cast<int64_t>(scan.chars) * uniform;
            i = scan.pos;
            if (scan.passed) {
              charLength = scan.length;
              pen += uniform;
              passed = true;
            }
          }
        }
      }
    } else {
      for (;;) {
        if (pairs != nullptr && i + 1 < size) {
          // Two bytes a step while both are simple and the pair stays below the limit.
          int advance = pairs[d[i] | (d[i + 1] << 8)];
          if (advance >= 0 && pen + advance < limit) {
            pen += advance;
            i += 2;
            continue;
          }
        }
        int advance = fast[d[i]];
        size_t step = 1;
        if (advance < 0) {
          // A two-byte UTF-8 character measured before stays in the run.
          if (!utf8 || i + 1 >= size || !IsTwoByteUtf8(d + i) ||
              (advance = widths.TwoByteUtf8(d[i], d[i + 1])) < 0)
            break;
          step = 2;
        }
        pen += advance;
        if (pen >= limit) {
          charLength = step;
          passed = true;
          break;
        }
        i += step;
      }
    }
  runEnded:
    // The words of the run end after its last delimiter; a tab that fits sets that itself,
    // and at the end of the text the line fits. Looking back stops at the first delimiter.
    if (passed || (i < size && d[i] != '\t')) lookBack(i);
    if (passed) goto overflow;
    if (i >= size) {
      // The last line of a text without a final CR, whole: it fits, no LF is added.
      cursor.pos = size;
      cursor.inLine = false;
      return Piece{start, size, false};
    }
    const unsigned char ch = d[i];
    switch (widths.Class(ch)) {
      case kPlain:
        pen += widths.Single(ch);
        if (pen >= limit) goto overflow;
        ++i;
        continue;
      case kDelimiter:
        pen += widths.Single(ch);
        if (pen >= limit) goto overflow;
        wordStart = ++i;
        continue;
      case kTab:
        // The next stop strictly right of the pen, found from the one after the last tab
        // (stops lie closer than the pen moves, so a division is rarely needed).
        if (interval > 0) {
          if (pen - nextStop >= 4 * interval) nextStop = (pen / interval + 1) * interval;
          while (nextStop <= pen) nextStop += interval;
          pen = nextStop;
          nextStop += interval;
        }
        if (pen >= limit) {
          lookBack(i);
          goto overflow;
        }
        wordStart = ++i;
        continue;
      case kLead: {
        // A character of several bytes, or a byte that is a character of its own: a lone
        // lead byte (last, or before a byte that is no trail byte: a CR stays a line end, a
        // blank a delimiter) or a bad UTF-8 byte.
        const int len = CharLength(rule, d + i, size - i);
        if (len > 1) {
          pen += widths.LongChar(d + i, len);
          charLength = static_cast<size_t>(len);
          if (pen >= limit) goto overflow;
          i += charLength;
          charLength = 1;
        } else {
          pen += widths.LoneLead(ch);
          if (pen >= limit) goto overflow;
          ++i;
        }
        continue;
      }
      case kCarriageReturn:
        cr = i;
        pen += widths.Single(ch);
        if (pen >= limit) goto overflow;
        // The LF that completes the line is a delimiter of its own width.
        i = cr + 1;
        pen += widths.Single('\n');
        if (pen >= limit) goto overflow;
        cursor.pos = AfterLine(cursor, cr);
        cursor.inLine = false;
        return Piece{start, cr + 1, true};
    }
  }

overflow:
  // The character at i (i == cr + 1: the line's LF) made the width reach the limit.
  continuation = true;
  if (wordStart > start && cr < size && wordStart == cr) {
    // Every word fits and only the line's own CR LF passes the width. Put back alone, it would
    // come out as an empty continuation line; drawing never draws it, so the piece ends its
    // line instead.
    continuation = false;
    cursor.pos = AfterLine(cursor, cr);
    cursor.inLine = false;
    return Piece{start, cr + 1, true};
  }
  if (wordStart > start) {
    // The piece holds whole words; the word being measured and the rest of the line go back.
    cursor.pos = wordStart;
    cursor.inLine = true;
    return Piece{start, wordStart, false};
  }
  // The first word does not fit: cut it after the last character that still fits, or after
  // its first character when none does (the piece is drawn clipped, but the text shrinks).
  size_t cut = i > start ? i : start + charLength;
  if (cr < size && cut == cr + 1) {
    // Only the line's LF would go back: the piece takes the whole line.
    continuation = false;
    cursor.pos = AfterLine(cursor, cr);
    cursor.inLine = false;
    return Piece{start, cr + 1, true};
  }
  if (cr == size && cut + 1 == size && d[cut] == '\n') {
    // The same at the end of a text whose last line has no CR but ends in an LF.
    continuation = false;
    cursor.pos = size;
    cursor.inLine = false;
    return Piece{start, size, false};
  }
  cursor.pos = cut;
  cursor.inLine = true;
  return Piece{start, cut, false};
}

void AppendPiece(const TextCursor& cursor, const Piece& piece, CString& out) {
  if (piece.end > piece.begin)
    out.Append(cursor.data + piece.begin, static_cast<int>(piece.end - piece.begin));
  if (piece.addLineFeed) out += '\n';
}

CString RemainingText(const TextCursor& c) {
  if (c.AtEnd()) return CString();
  const char* from = c.data + c.pos;
  const int rest = static_cast<int>(c.size - c.pos);
  if (!c.inLine) return CString(from, rest);
  size_t cr = FindCarriageReturn(c.data, c.size, c.pos);
  if (cr >= c.size || (cr + 1 < c.size && c.data[cr + 1] == '\n')) return CString(from, rest);
  // The line was taken with CR LF and the byte after its CR (a CR, or nothing) dropped, or
  // with an LF added before an ordinary byte: what goes back spells that LF out.
  CString out(from, static_cast<int>(cr + 1 - c.pos));
  out += '\n';
  size_t after = AfterLine(c, cr);
  if (after < c.size) out.Append(c.data + after, static_cast<int>(c.size - after));
  return out;
}

}  // namespace tarvel::layout
