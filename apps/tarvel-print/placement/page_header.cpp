// The header line of each page and the captions above elements.
#include "apps/tarvel-print/placement/page_header.h"

namespace tarvel::print {

void DrawPageHeader(CDC* dc, const PageGeometry& g, CFont* font, int page, int pages,
                    const std::string* file) {
  CFont* old = dc->SelectObject(font);
  CString number;
  number.Format("Page %d of %d", page + 1, pages);
  RECT right = g.header;
  dc->DrawText(number, &right, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  if (file != nullptr) {
    RECT left = g.header;
    left.right -= dc->GetTextExtent(number).cx + g.lineHeight;
    dc->DrawText(file->c_str(), -1, &left, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->SelectObject(old);
}

void DrawCaption(CDC* dc, CFont* font, const RECT& rect, const std::string& file) {
  CFont* old = dc->SelectObject(font);
  RECT r = rect;
  dc->DrawText(file.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  dc->SelectObject(old);
}

}  // namespace tarvel::print
