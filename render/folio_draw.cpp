// Folio drawing: RV_CPrnJob::Draw, the folio text cut into pieces, and one piece drawn.
#include "render/folio_draw.h"

#include <climits>
#include <cstring>

#include "host/job.h"
#include "host/registry.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "tarvel/print_module.h"

namespace {

constexpr UINT kNumberFormat = 0x852;     // DT_RIGHT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX
constexpr UINT kPieceFormat = 0x850;      // DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX
constexpr UINT kEmptyPieceFormat = 0x50;  // DT_WORDBREAK | DT_EXPANDTABS

LONG AddClamped(LONG a, int64_t b) {
  int64_t v = static_cast<int64_t>(a) + b;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

// First CR at or after `from` (a character boundary), stepping over the characters of
// several bytes; `size` when there is none. A CR is never inside a character of a
// single-byte or UTF-8 code page.
int FindCarriageReturn(const char* data, int size, int from) {
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  if (from >= size) return size;
  if (!rule.multiByte || rule.utf8) {
    const void* hit = memchr(data + from, '\r', static_cast<size_t>(size - from));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : size;
  }
  for (int i = from; i < size;) {
    if (data[i] == '\r') return i;
    i += tarvel::CharLength(rule, data + i, static_cast<size_t>(size - i));
  }
  return size;
}

}  // namespace

void DrawFolioLine(CDC* pDC, const CString* pPiece, RECT* pRect, BOOL bNumbered) {
  RECT& w = *pRect;
  if (bNumbered) {
    CString number;
    number.Format("%d  ", g_nDrawLineNumber);
    RECT gutter{w.left, w.top, AddClamped(w.left, g_nGutterWidth), w.bottom};
    pDC->DrawText(number.GetString(), number.GetLength(), &gutter, kNumberFormat);
  }
  // The gutter is skipped whether or not a number was drawn.
  RECT text{AddClamped(w.left, g_nGutterWidth), w.top, w.right, w.bottom};
  int height;
  if (pPiece->IsEmpty()) {
    height = pDC->DrawText(" ", 1, &text, kEmptyPieceFormat);
  } else {
    height = pDC->DrawText(pPiece->GetString(), pPiece->GetLength(), &text, kPieceFormat);
  }
  w.top = AddClamped(w.top, height);
}

RECT DrawFolioText(CDC* pDC, CFont* pAltFont, const CString* pText, RECT rcText,
                   BOOL bStartsInsideLine) {
  RECT work = rcText;
  const char* data = pText->GetString();
  const int size = pText->GetLength();
  bool numbered = !bStartsInsideLine;
  int pos = 0;
  while (pos < size) {
    int cr = FindCarriageReturn(data, size, pos);
    CString piece(data + pos, cr - pos);
    bool continuation = false;
    if (cr < size) {
      pos = cr + 1;
      if (pos >= size) {
        continuation = true;
      } else if (data[pos] == '\n') {
        ++pos;  // CR LF: the next piece begins a source line
      } else {
        continuation = true;
      }
    } else {
      pos = size;
    }
    if (!piece.IsEmpty() && piece[0] == '\b') {
      // The mark of a line drawn in the alternate font: not drawn itself.
      piece.Delete(0, 1);
      tarvel::FontSelection alt(pDC, pAltFont);
      DrawFolioLine(pDC, &piece, &work, numbered ? TRUE : FALSE);
    } else {
      DrawFolioLine(pDC, &piece, &work, numbered ? TRUE : FALSE);
    }
    // Raised as a 32-bit counter: past the largest value it wraps, and never overflows.
    if (numbered)
      g_nDrawLineNumber = static_cast<int>(static_cast<unsigned>(g_nDrawLineNumber) + 1u);
    numbered = !continuation;
  }
  return work;
}

void RV_CPrnJob::Draw(PrnRequest* pRequest) const {
  if (pRequest == nullptr) return;
  CDC* pDC = CDC::FromHandle(pRequest->hDC);
  if (pDC == nullptr) return;
  tarvel::FontSelection text(pDC, pRequest->pTextFont);
  pDC->SetTextColor(RGB(0, 0, 0));  // left black: the previous colour is not restored
  DrawFolioText(pDC, pRequest->pAltFont, &m_strText, m_rcText, m_bStartsInsideLine);
}
