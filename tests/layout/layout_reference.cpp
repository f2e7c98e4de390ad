// The plain reading of the wrapping rules, on strings.
#include "layout/layout_reference.h"

#include <algorithm>
#include <cstdio>

#include "platform/mbcs.h"

namespace tarvel::testing {
namespace {

constexpr const char* kDelimiters = " \t.:;\n";

// First delimiter of `s`, stepping over double-byte characters; -1 when none.
int FindDelimiter(const CString& s) {
  int best = -1;
  for (const char* d = kDelimiters; *d != '\0'; ++d) {
    int at = s.Find(*d);
    if (at >= 0 && (best < 0 || at < best)) best = at;
  }
  return best;
}

}  // namespace

std::string Escaped(const CString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

long long ReferenceWidth(layout::Measure& measure, const CString& s, long long pen) {
  const long long start = pen;
  const long long interval = 8LL * std::max(0, measure.AveCharWidth());
  int from = 0;
  for (;;) {
    int tab = s.Find('\t', from);
    int end = tab < 0 ? s.GetLength() : tab;
    if (end > from) pen += std::max(0, measure.Extent(s.GetString() + from, end - from));
    if (tab < 0) break;
    if (interval > 0) pen = (pen / interval + 1) * interval;  // else it takes no room
    from = tab + 1;
  }
  return pen - start;
}

CString ReferenceWrap(layout::Measure& measure, CString& text, long long available,
                      long long gutter, bool& continuation) {
  CString piece;
  if (text.IsEmpty()) return piece;

  CString line;
  int cr = text.Find('\r');
  if (cr < 0) {
    line = text;
    text.Empty();
  } else {
    line = text.Left(cr + 1) + "\n";
    text = text.Mid(cr + 1);
    if (!text.IsEmpty() && (text[0] == '\n' || text[0] == '\r')) text = text.Mid(1);
  }
  if (gutter + ReferenceWidth(measure, line, 0) < available) return line;

  // Cuts `word` between characters; `rest` follows it on its line.
  auto cut = [&](const CString& word, const CString& rest) {
    continuation = true;
    int n = word.GetLength() - 1;
    while (n >= 1 && !(gutter + ReferenceWidth(measure, word.Left(n), 0) < available)) --n;
    if (n < 1) {
      // Not even the first byte fits: the first character goes alone.
      n = CharLength(word.GetString(), word.GetLength());
    } else {
      // A cut inside a character (found from the start of the word) moves back to the
      // character's start, or on to its end when it is the word's first character.
      int at = 0;
      for (;;) {
        int len = CharLength(word.GetString() + at, word.GetLength() - at);
        if (at + len > n) {
          if (at < n) n = at == 0 ? len : at;
          break;
        }
        at += len;
      }
    }
    CString back = word.Mid(n) + rest;
    if (back == "\n") {
      // Only the line's last LF would go back: the piece takes the rest of the line (the
      // word, and the LF when it follows the word as the rest of a line without CR).
      piece += word + rest;
      continuation = false;
    } else {
      text = back + text;
      piece += word.Left(n);
    }
  };

  long long x = gutter;
  while (!line.IsEmpty()) {
    int d = FindDelimiter(line);
    if (d < 0) {
      continuation = true;
      if (!piece.IsEmpty()) {
        text = line + text;
      } else {
        cut(line, CString());
      }
      break;
    }
    CString word = line.Left(d + 1);
    line = line.Mid(d + 1);
    x += ReferenceWidth(measure, word, x - gutter);
    if (x < available) {
      piece += word;
      continue;
    }
    if (!piece.IsEmpty() && word == "\r\n" && line.IsEmpty()) {
      // Only the line's CR LF would go back, to be drawn as an empty line: it ends the piece,
      // and the flag is cleared as when a cut would leave only the LF.
      piece += word;
      continuation = false;
    } else if (!piece.IsEmpty()) {
      text = word + line + text;
      continuation = true;
    } else {
      cut(word, line);
    }
    break;
  }
  return piece;
}

}  // namespace tarvel::testing
