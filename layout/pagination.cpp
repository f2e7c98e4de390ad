// Pagination: folios filled with pieces from a cursor over the text, jobs stored per folio.
#include "layout/pagination.h"

#include <climits>
#include <memory>
#include <utility>

#include "host/job.h"
#include "host/registry.h"
#include "layout/layout_engine.h"
#include "platform/gdi.h"

int g_nLineCount = 0;
int g_nNextLineNumber = 1;
BOOL g_bContinuation = FALSE;

int CountTextLines(const CString& text) {
  const char* data = text.GetString();
  const size_t size = static_cast<size_t>(text.GetLength());
  // A CR at position 0 does not count.
  size_t cr = tarvel::layout::FindCarriageReturn(data, size, 0);
  if (cr == 0) cr = tarvel::layout::FindCarriageReturn(data, size, 1);
  int count = 1;
  while (cr < size) {
    ++count;
    cr = tarvel::layout::FindCarriageReturn(data, size, cr + 1);
  }
  return count;
}

namespace tarvel::layout {
namespace {

LONG ClampToLong(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

// The state of laying out one text: the cursor, and the measuring font's widths, taken
// from the device context once for the whole text.
struct TextRun {
  explicit TextRun(CString source)
      : text(std::move(source)),
        cursor{text.GetString(), static_cast<size_t>(text.GetLength()), 0, false} {}
  CString text;  // keeps the characters alive while the cursor points in
  size_t released = 0;  // the cursor's position when memory was last given back
  TextCursor cursor;
  // The folio text being built, its room kept from folio to folio; each job gets an exact
  // copy, so that the texts the list keeps hold no spare room.
  CString building;
  std::unique_ptr<DcMeasure> measure;
  std::unique_ptr<FontWidths> widths;
};

// What one folio came to.
struct Folio {
  CString text;
  LONG textBottom = 0;
  int64_t lineIndex = 1;
  int64_t capacity = 2;
};

// Fills one folio from the cursor, with the measuring font selected (steps 2 to 7).
Folio FillFolio(CDC* pDC, TextRun& run, const RECT& rcWork, bool buildText) {
  Folio folio;
  TEXTMETRIC tm{};
  pDC->GetTextMetrics(&tm);
  const int64_t lineHeight = static_cast<int64_t>(tm.tmHeight) + tm.tmExternalLeading;
  const int64_t height = static_cast<int64_t>(rcWork.bottom) - rcWork.top;
  folio.capacity = lineHeight > 0 ? height / lineHeight : 0;
  // A folio holds capacity - 1 pieces; one too small (or upside down, or measured with a
  // font without height, which is never divided by) still takes one, so that the text
  // shrinks and layout ends with nothing lost.
  if (folio.capacity < 2) folio.capacity = 2;

  CString digits;
  digits.Format("%d", g_nLineCount);
  CString gutter;
  gutter.Format("%s  ", digits.GetString());
  g_nGutterWidth = static_cast<int>(pDC->GetTextExtent(gutter).cx);
  if (!run.widths) {
    run.measure = std::make_unique<DcMeasure>(pDC);
    run.widths = std::make_unique<FontWidths>(*run.measure);
    // The pair table serves fonts whose letters differ in width; a font whose letters all
    // advance alike is measured by run length and never looks at it.
    if (run.widths->UniformAdvance() < 0) run.widths->MakePairs();
  }

  const int64_t available = static_cast<int64_t>(rcWork.right) - rcWork.left;
  CString& text = run.building;
  if (!text.IsEmpty()) {
    text.GetBuffer(0);
    text.ReleaseBuffer(0);
  }
  while (!run.cursor.AtEnd()) {
    if (g_bContinuation) {
      if (folio.lineIndex > 1 && buildText) text += '\r';
      g_bContinuation = FALSE;
    } else {
      ++g_nNextLineNumber;
    }
    bool continuation = false;
    Piece piece = TakePiece(*run.widths, run.cursor, g_nGutterWidth, available, continuation);
    g_bContinuation = continuation ? TRUE : FALSE;
    if (buildText) AppendPiece(run.cursor, piece, text);
    if (!run.cursor.AtEnd()) ++folio.lineIndex;
    if (folio.lineIndex >= folio.capacity) break;
  }
  if (buildText) folio.text = CString(text.GetString(), text.GetLength());
  folio.textBottom = ClampToLong(rcWork.top + folio.lineIndex * lineHeight);
  return folio;
}

// Lays out one folio from the cursor and keeps its job. Returns false when nothing could be
// done (empty text, or no device context to measure on).
bool LayoutOneFolio(PrnRequest& request, TextRun& run, RECT& rcWork, int& nFolio) {
  if (run.cursor.AtEnd()) return false;
  CDC* pDC = CDC::FromHandle(request.hDC);
  if (pDC == nullptr) return false;

  // Count only, or no list to keep the job in: the job would be destroyed at once, so its
  // text is not even built.
  CString key;
  bool store = false;
  if (request.nFolio != kCountOnlyFolio) {
    key = RequestKey(request);
    store = FindFolioList(key) != nullptr;
  }
  const int firstLine = g_nNextLineNumber;
  const bool startsInsideLine = g_bContinuation != FALSE;
  Folio folio;
  {
    tarvel::FontSelection selection(pDC, request.pAltFont);
    folio = FillFolio(pDC, run, rcWork, store);
  }

  if (store) {
    RV_CPrnJob* job = new RV_CPrnJob;
    job->m_nFolio = nFolio - 1;
    job->m_strText = folio.text;
    job->m_rcText = RECT{rcWork.left, rcWork.top, rcWork.right, folio.textBottom};
    job->m_nFirstLine = firstLine;
    job->m_nGutterWidth = g_nGutterWidth;
    // Its first piece continues the line broken at the end of the folio before.
    job->m_bStartsInsideLine = startsInsideLine ? TRUE : FALSE;
    StoreFolioJob(key, job);
  }

  if (folio.lineIndex >= folio.capacity && !run.cursor.AtEnd()) {
    ++nFolio;
  } else if (run.cursor.AtEnd()) {
    request.rcUsed = nFolio == 1 ? request.rcFirst : request.rcNext;
    request.rcUsed.bottom = folio.textBottom;
  }
  return true;
}

}  // namespace
}  // namespace tarvel::layout

void LayoutFolio(PrnRequest& request, CString& text, RECT& rcWork, int& nFolio) {
  tarvel::layout::TextRun run(text);
  if (!tarvel::layout::LayoutOneFolio(request, run, rcWork, nFolio)) return;
  text = tarvel::layout::RemainingText(run.cursor);
}

void LayoutFolios(PrnRequest& request, CString text, RECT& rcWork, int& nFolio) {
  g_bContinuation = FALSE;
  int lastFolio = nFolio;
  g_nNextLineNumber = 1;
  g_nLineCount = CountTextLines(text);
  tarvel::layout::TextRun run(std::move(text));
  // What lies before the cursor is never read again. When the text is the layout's alone
  // (the caller handed it over), a large one gives that memory back as the folios are laid
  // out, so that the text and the jobs' copies of it are not both held whole.
  constexpr size_t kReleaseStep = 1 << 20;
  while (!run.cursor.AtEnd()) {
    if (nFolio != lastFolio) {
      rcWork.top = request.rcNext.top;
      rcWork.bottom = request.rcNext.bottom;
      lastFolio = nFolio;
    }
    if (!tarvel::layout::LayoutOneFolio(request, run, rcWork, nFolio)) break;
    if (run.cursor.pos - run.released >= kReleaseStep) {
      tarvel::ReleaseConsumed(run.text, static_cast<int>(run.cursor.pos));
      run.released = run.cursor.pos;
    }
  }
}
