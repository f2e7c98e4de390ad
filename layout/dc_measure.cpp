// Measuring on a device context, for the layout's cached widths.
#include <climits>

#include "layout/layout_engine.h"
#include "platform/gdi.h"

namespace tarvel::layout {

int DcMeasure::Extent(const char* s, int n) {
  if (m_pDC == nullptr) return 0;
  return static_cast<int>(m_pDC->GetTextExtent(s, n).cx);
}

void DcMeasure::Extents(const char* s, int n, int* dx) {
  // Zeroes first, so without a device context every extent reads 0.
  for (int k = 0; k < n; ++k) dx[k] = 0;
  if (m_pDC == nullptr) return;
  SIZE size{};
  // Extents are cumulative: advances of 5 and 7 give 5 and 12. INT_MAX sets no practical width
  // limit, so no fit count is requested.
  GetTextExtentExPointA(m_pDC->GetSafeHdc(), s, n, INT_MAX, nullptr, dx, &size);
}

int DcMeasure::AveCharWidth() {
  if (m_pDC == nullptr) return 0;
  TEXTMETRIC tm{};
  if (!m_pDC->GetTextMetrics(&tm)) return 0;
  return static_cast<int>(tm.tmAveCharWidth);
}

}  // namespace tarvel::layout
