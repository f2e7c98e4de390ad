// Measuring on a device context, for the layout's cached widths.
#include "layout/layout_engine.h"
#include "platform/gdi.h"

namespace tarvel::layout {

int DcMeasure::Extent(const char* s, int n) {
  if (m_pDC == nullptr) return 0;
  return static_cast<int>(m_pDC->GetTextExtent(s, n).cx);
}

int DcMeasure::AveCharWidth() {
  if (m_pDC == nullptr) return 0;
  TEXTMETRIC tm{};
  if (!m_pDC->GetTextMetrics(&tm)) return 0;
  return static_cast<int>(tm.tmAveCharWidth);
}

}  // namespace tarvel::layout
