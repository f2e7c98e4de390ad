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

// Just past the last delimiter byte (blank, full stop, colon, semicolon, LF) in [lo, hi), or
// `lo` when there is none. The bytes must all be single-byte characters.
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
        size_t hi = size;
        size_t fit = SIZE_MAX;  // simple bytes that still fit
        if (uniform > 0) {
          fit = static_cast<size_t>((room - 1) / uniform);
          if (fit < size - i) hi = i + fit + 1;
        }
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
        if (advance < 0) break;
        pen += advance;
        if (pen >= limit) {
          passed = true;
          break;
        }
        ++i;
      }
    }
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
