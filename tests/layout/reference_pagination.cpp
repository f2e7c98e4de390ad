// The plain reading of the pagination rules, on strings, measuring on the request's device
// context through the plain wrapping.
#include "layout/layout_reference.h"
#include "platform/gdi.h"

namespace tarvel::testing {

ReferenceLayout ReferenceLayoutFolios(const PrnRequest& request, const CString& source) {
  ReferenceLayout out;
  out.rcUsed = request.rcUsed;  // written only when a last folio is laid out
  // The line count: 1 plus the CRs found from position 1 on.
  out.lineCount = 1;
  for (int at = source.Find('\r', 1); at >= 0; at = source.Find('\r', at + 1)) ++out.lineCount;

  CDC* dc = CDC::FromHandle(request.hDC);
  layout::DcMeasure measure(dc);
  CString text = source;
  RECT work = request.rcFirst;
  int folio = 1;
  int lastFolio = folio;
  int next = 1;
  bool continuation = false;
  while (!text.IsEmpty()) {
    if (folio != lastFolio) {
      work.top = request.rcNext.top;
      work.bottom = request.rcNext.bottom;
      lastFolio = folio;
    }
    CFont* kept = dc->SelectObject(request.pAltFont);
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    long long lineHeight = static_cast<long long>(tm.tmHeight) + tm.tmExternalLeading;
    long long n =
        lineHeight > 0 ? (static_cast<long long>(work.bottom) - work.top) / lineHeight : 0;
    if (n < 2) n = 2;  // a folio too small for the rule still takes one piece
    CString digits;
    digits.Format("%d", out.lineCount);
    CString gutterText;
    gutterText.Format("%s  ", digits.GetString());
    int gutter = dc->GetTextExtent(gutterText).cx;

    ReferenceFolio f;
    f.folio = folio - 1;
    f.firstLine = next;
    f.gutterWidth = gutter;
    f.startsInsideLine = continuation;
    long long index = 1;
    for (;;) {
      if (text.IsEmpty()) break;
      if (continuation) {
        if (index > 1) f.text += '\r';
        continuation = false;
      } else {
        ++next;
      }
      f.text += ReferenceWrap(measure, text, static_cast<long long>(work.right) - work.left, gutter,
                              continuation);
      if (!text.IsEmpty()) ++index;
      if (!(index < n)) break;
    }
    dc->SelectObject(kept);
    long long bottom = work.top + index * lineHeight;
    f.rcText = RECT{work.left, work.top, work.right, static_cast<LONG>(bottom)};
    out.folios.push_back(f);
    if (index >= n && !text.IsEmpty()) {
      ++folio;
    } else if (text.IsEmpty()) {
      out.rcUsed = folio == 1 ? request.rcFirst : request.rcNext;
      out.rcUsed.bottom = static_cast<LONG>(bottom);
    }
  }
  out.folioCount = folio;
  out.nextLineNumber = next;
  return out;
}

}  // namespace tarvel::testing
