// DrawTextA: prefixes, hard line breaks, word breaking, tab expansion, alignment and
// clipping, over the device's run drawing. The rules and the choices where Windows leaves
// them open are documented with DrawTextA in gdi.h.
#include <cstring>

#include "gdi_impl.h"

namespace tarvel::gdi {
namespace {

constexpr LONG kNoClipMin = INT32_MIN;
constexpr LONG kNoClipMax = INT32_MAX;

/// One DrawText call in progress: the text as drawn (prefixes resolved), the font and the
/// format, and what has been laid out so far.
class TextLayout {
 public:
  TextLayout(DeviceContext& dc, RealizedFont& font, const char* text, int length,
             const unsigned char* underline, const RECT& rect, UINT format, int tabChars)
      : m_dc(dc),
        m_font(font),
        m_text(text),
        m_length(length),
        m_underline(underline),
        m_rect(rect),
        m_format(format),
        m_width(static_cast<int64_t>(rect.right) - rect.left),
        m_tabWidth(static_cast<int64_t>(tabChars) * font.tm.tmAveCharWidth),
        m_lineHeight(font.tm.tmHeight +
                     ((format & DT_EXTERNALLEADING) ? font.tm.tmExternalLeading : 0)),
        m_rule(CurrentCharRule()) {}

  /// Lays out and draws every line; returns the height DrawText returns.
  int64_t Run();
  int64_t maxWidth() const { return m_maxWidth; }

 private:
  int Length(int i) const {
    return CharLength(m_rule, m_text + i, static_cast<size_t>(m_length - i));
  }
  /// Whether a line may break on either side of the character at `i`, of `len` bytes: a
  /// double-byte character, or a wide (East Asian) UTF-8 character. Accented letters and
  /// the other characters of several UTF-8 bytes are letters like any other.
  bool BreaksAround(int i, int len) const {
    if (len == 1) return false;
    if (!m_rule.utf8) return true;
    return IsWideCharacter(DecodeUtf8(reinterpret_cast<const unsigned char*>(m_text + i), len));
  }
  /// Advance of the character at `i` with the pen at `x` (from the rectangle's left edge);
  /// sets its length in bytes.
  int64_t Advance(int i, int64_t x, int* len) const {
    if (m_text[i] == '\t' && (m_format & DT_EXPANDTABS)) {
      *len = 1;
      // The next stop strictly to the right of the pen; a font without an average width
      // has no stops, and its tabs take no room.
      return m_tabWidth > 0 ? (x / m_tabWidth + 1) * m_tabWidth - x : 0;
    }
    return CharAdvance(m_dc, m_font, m_rule, m_text + i, m_length - i, len);
  }
  void LayParagraph(int start, int end);
  void EmitLine(int start, int end, int64_t width);
  void DrawLine(int start, int end, int64_t width, LONG y);

  DeviceContext& m_dc;
  RealizedFont& m_font;
  const char* m_text;
  int m_length;
  const unsigned char* m_underline;  // per byte, or null: nothing underlined by a prefix
  RECT m_rect;
  UINT m_format;
  int64_t m_width;
  int64_t m_tabWidth;
  int64_t m_lineHeight;
  const CharRule& m_rule;
  int64_t m_lines = 0;
  int64_t m_maxWidth = 0;
};

int64_t TextLayout::Run() {
  // Hard breaks: CR, LF, CR LF and LF CR end a line; CR CR and LF LF are two breaks. A
  // break at the very end still opens a last, empty line.
  int start = 0;
  for (int i = 0;;) {
    if (i >= m_length) {
      LayParagraph(start, m_length);
      break;
    }
    char c = m_text[i];
    if (c == '\r' || c == '\n') {
      LayParagraph(start, i);
      char pair = c == '\r' ? '\n' : '\r';
      i += (i + 1 < m_length && m_text[i + 1] == pair) ? 2 : 1;
      start = i;
      continue;
    }
    i += Length(i);
  }
  if ((m_format & DT_SINGLELINE) && (m_format & (DT_VCENTER | DT_BOTTOM))) {
    int64_t height = static_cast<int64_t>(m_rect.bottom) - m_rect.top;
    int64_t offset = (m_format & DT_BOTTOM) ? height - m_lineHeight
                                             : (height - m_lineHeight) / 2;
    return offset + m_lineHeight;
  }
  return m_lines * m_lineHeight;
}

void TextLayout::LayParagraph(int start, int end) {
  if (!(m_format & DT_WORDBREAK) || (m_format & DT_SINGLELINE)) {
    int64_t x = 0;
    for (int i = start; i < end;) {
      int len;
      x += Advance(i, x, &len);
      i += len;
    }
    EmitLine(start, end, x);
    return;
  }
  int lineStart = start;
  for (;;) {
    // Break opportunities: the start of a run of blanks (the blanks are dropped at the
    // break), and either side of a double-byte or wide character. One at the very start of
    // the line does not count: wrapping never makes an empty line.
    int64_t x = 0;
    int breakEnd = -1;
    int64_t breakWidth = 0;
    bool previousDouble = false;
    int i = lineStart;
    int lineEnd = end;
    int next = end;
    int64_t width = -1;
    while (i < end) {
      char c = m_text[i];
      bool isDouble = BreaksAround(i, Length(i));
      if (i > lineStart && ((c == ' ' && m_text[i - 1] != ' ') ||
                            (c != ' ' && (isDouble || previousDouble)))) {
        breakEnd = i;
        breakWidth = x;
      }
      previousDouble = isDouble;
      int len;
      int64_t w = Advance(i, x, &len);
      // Blanks never force a break themselves: blanks at the end of a line may pass the
      // edge (they are dropped when the next word moves down).
      if (c != ' ' && i > lineStart && x + w > m_width) {
        if (breakEnd > lineStart) {
          lineEnd = breakEnd;
          width = breakWidth;
        } else {
          // A word wider than the line is not split: it stays whole on its line and is
          // clipped. It ends at a blank or next to a double-byte or wide character.
          int k = i;
          int64_t xk = x;
          while (k < end && m_text[k] != ' ' && !BreaksAround(k, Length(k))) {
            int l;
            xk += Advance(k, xk, &l);
            k += l;
          }
          lineEnd = k;
          width = xk;
        }
        next = lineEnd;
        while (next < end && m_text[next] == ' ') ++next;
        break;
      }
      x += w;
      i += len;
    }
    if (width < 0) {
      EmitLine(lineStart, end, x);
      return;
    }
    EmitLine(lineStart, lineEnd, width);
    if (next >= end) return;
    lineStart = next;
  }
}

void TextLayout::EmitLine(int start, int end, int64_t width) {
  int64_t index = m_lines++;
  if (width > m_maxWidth) m_maxWidth = width;
  if (m_format & DT_CALCRECT) return;
  int64_t y = m_rect.top + index * m_lineHeight;
  if ((m_format & DT_SINGLELINE) && (m_format & (DT_VCENTER | DT_BOTTOM))) {
    int64_t height = static_cast<int64_t>(m_rect.bottom) - m_rect.top;
    y = m_rect.top + ((m_format & DT_BOTTOM) ? height - m_lineHeight
                                             : (height - m_lineHeight) / 2);
  }
  if (start >= end) return;
  if (!(m_format & DT_NOCLIP)) {
    // Lines wholly outside the rectangle are not drawn (they still count in the height).
    if (m_rect.right <= m_rect.left || y >= m_rect.bottom || y + m_font.tm.tmHeight <= m_rect.top)
      return;
  }
  DrawLine(start, end, width, ClampWidth(y));
}

void TextLayout::DrawLine(int start, int end, int64_t width, LONG y) {
  int64_t x0 = m_rect.left;
  // A line wider than the rectangle starts at the left edge whatever the alignment, so
  // that its beginning stays visible; narrower lines are placed by the alignment.
  if (width < m_width) {
    if (m_format & DT_RIGHT) {
      x0 = m_rect.right - width;
    } else if (m_format & DT_CENTER) {
      x0 = m_rect.left + (m_width - width) / 2;
    }
  }
  std::vector<int>& advances = m_dc.advances;
  advances.resize(static_cast<size_t>(end - start));
  int64_t x = 0;
  for (int i = start; i < end;) {
    int len;
    int64_t a = Advance(i, x, &len);
    advances[i - start] = static_cast<int>(a);
    for (int k = 1; k < len; ++k) advances[i - start + k] = 0;
    x += a;
    i += len;
  }

  dev::TextRun run;
  run.font = m_font.id;
  run.y = y;
  run.color = m_dc.textColor;
  if (m_format & DT_NOCLIP) {
    run.clip = RECT{kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax};
  } else {
    run.clip = m_rect;
  }
  bool tabs = (m_format & DT_EXPANDTABS) != 0;
  int64_t pen = x0;
  int i = start;
  while (i < end) {
    if (tabs && m_text[i] == '\t') {  // an expanded tab moves the pen and draws nothing
      pen += advances[i - start];
      ++i;
      continue;
    }
    bool underline = m_underline != nullptr && m_underline[i] != 0;
    int runStart = i;
    int64_t runWidth = 0;
    while (i < end && !(tabs && m_text[i] == '\t') &&
           (m_underline == nullptr ? false : m_underline[i] != 0) == underline) {
      runWidth += advances[i - start];
      ++i;
    }
    run.x = ClampWidth(pen);
    run.bytes = m_text + runStart;
    run.length = i - runStart;
    run.advances = advances.data() + (runStart - start);
    run.underline = underline || m_font.underline;
    m_dc.device->DrawRun(run);
    pen += runWidth;
  }
}

}  // namespace
}  // namespace tarvel::gdi

int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  using namespace tarvel::gdi;
  DeviceContext* dc = ContextOf(hdc);
  if (dc == nullptr || lprc == nullptr) return 0;
  if (lpchText == nullptr) {
    if (cchText != 0) return 0;
    lpchText = "";
  }
  // Any negative length means "NUL-terminated".
  int length = cchText < 0 ? static_cast<int>(std::strlen(lpchText)) : cchText;
  RealizedFont& font = CurrentFont(*dc);

  UINT fmt = format;
  int tabChars = 8;
  if (fmt & DT_TABSTOP) {
    // The tab size in characters sits in bits 8-15, where other flags would be.
    tabChars = static_cast<int>((fmt >> 8) & 0xFF);
    if (tabChars == 0) tabChars = 8;
    fmt &= ~0xFF00u;
  }

  tarvel::dev::DrawTextCall call;
  call.font = font.id;
  call.bytes = lpchText;
  call.length = length;
  call.rect = *lprc;
  call.format = format;
  call.color = dc->textColor;
  dc->device->OnDrawTextBegin(call);

  int64_t height = 0;
  if (length > 0) {
    const char* text = lpchText;
    const unsigned char* underline = nullptr;
    bool prefixes = !(fmt & DT_NOPREFIX) && std::memchr(lpchText, '&', length) != nullptr;
    bool single = (fmt & DT_SINGLELINE) && (std::memchr(lpchText, '\r', length) != nullptr ||
                                            std::memchr(lpchText, '\n', length) != nullptr);
    if (prefixes || single) {
      // The text as drawn: "&&" is one "&", "&x" an underlined x, a last lone "&" nothing;
      // on a single line CR and LF are blanks.
      std::vector<char>& out = dc->text;
      std::vector<unsigned char>& marks = dc->underline;
      out.clear();
      marks.clear();
      for (int i = 0; i < length;) {
        int len = tarvel::CharLength(lpchText + i, length - i);
        char c = lpchText[i];
        unsigned char mark = 0;
        if (prefixes && c == '&') {
          if (i + 1 >= length) break;
          if (lpchText[i + 1] == '&') {
            out.push_back('&');
            marks.push_back(0);
            i += 2;
            continue;
          }
          ++i;
          len = tarvel::CharLength(lpchText + i, length - i);
          mark = 1;
        }
        for (int k = 0; k < len; ++k) {
          char b = lpchText[i + k];
          out.push_back(single && (b == '\r' || b == '\n') ? ' ' : b);
          marks.push_back(mark);
        }
        i += len;
      }
      text = out.data();
      length = static_cast<int>(out.size());
      if (prefixes) underline = marks.data();
    }
    // A text of nothing but a prefix mark still takes its one (empty) line.
    TextLayout layout(*dc, font, text, length, underline, *lprc, fmt, tabChars);
    height = layout.Run();
    if (fmt & DT_CALCRECT) {
      lprc->right = ClampWidth(static_cast<int64_t>(lprc->left) + layout.maxWidth());
      lprc->bottom = ClampWidth(static_cast<int64_t>(lprc->top) + height);
    }
  } else if (fmt & DT_CALCRECT) {
    lprc->right = lprc->left;
    lprc->bottom = lprc->top;
  }
  int result = ClampWidth(height);
  dc->device->OnDrawTextEnd(call, result);
  return result;
}
