// WrapFolioLine: one piece taken off a string, through the cursor-based wrapping.
#include "layout/wrap.h"

#include "host/registry.h"
#include "layout/layout_engine.h"
#include "layout/pagination.h"

CString WrapFolioLine(CDC* pDC, CString& text, int nWidth) {
  if (text.IsEmpty()) return CString();
  tarvel::layout::DcMeasure measure(pDC);
  tarvel::layout::FontWidths widths(measure);
  tarvel::layout::TextCursor cursor{text.GetString(), static_cast<size_t>(text.GetLength()), 0,
                                    false};
  bool continuation = g_bContinuation != FALSE;
  tarvel::layout::Piece piece =
      tarvel::layout::TakePiece(widths, cursor, g_nGutterWidth, nWidth, continuation);
  g_bContinuation = continuation ? TRUE : FALSE;
  CString out;
  tarvel::layout::AppendPiece(cursor, piece, out);
  text = tarvel::layout::RemainingText(cursor);  // `cursor` points into `text`: copy first
  return out;
}
