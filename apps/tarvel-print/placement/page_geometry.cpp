// The page of tarvel-print: fonts and the rectangles of every page.
#include "apps/tarvel-print/placement/page_geometry.h"

#include <cmath>

namespace tarvel::print {

int Units(double mm, int dpi) { return static_cast<int>(std::lround(mm / 25.4 * dpi)); }

bool MakeFont(CFont* font, const FontChoice& choice, const std::string& face, int dpi) {
  const int emHeight = static_cast<int>(std::lround(choice.points * dpi / 72.0));
  return font->CreateFont(-emHeight, 0, 0, 0, choice.bold ? FW_BOLD : FW_NORMAL,
                          choice.italic ? 1 : 0, 0, 0, 0, 0, 0, 0, 0, face.c_str()) != 0;
}

bool MeasurePage(const Options& o, CDC* dc, CFont* altFont, CFont* headerFont, PageGeometry* p,
                 std::string* error) {
  const int dpi = o.EffectiveDpi();
  p->pageWidth = Units(o.paperWidthMm, dpi);
  p->pageHeight = Units(o.paperHeightMm, dpi);
  TEXTMETRIC tm{};
  CFont* old = dc->SelectObject(altFont);
  dc->GetTextMetrics(&tm);
  p->lineHeight = tm.tmHeight + tm.tmExternalLeading;
  dc->SelectObject(headerFont);
  dc->GetTextMetrics(&tm);
  p->headerHeight = tm.tmHeight + tm.tmExternalLeading;
  dc->SelectObject(old);
  if (p->lineHeight <= 0 || p->headerHeight <= 0) {
    *error = "the fonts have no height";
    return false;
  }
  p->header = {Units(o.marginLeftMm, dpi), Units(o.marginTopMm, dpi),
               p->pageWidth - Units(o.marginRightMm, dpi),
               Units(o.marginTopMm, dpi) + p->headerHeight};
  p->body = {p->header.left, p->header.bottom + p->lineHeight, p->header.right,
             p->pageHeight - Units(o.marginBottomMm, dpi)};
  // The footer, when there is one, in the middle of the bottom margin.
  const int margin = p->pageHeight - p->body.bottom;
  if (!o.footer.empty() && margin < p->headerHeight) {
    *error =
        "the bottom margin is too small for the footer: give --margins a bottom margin of "
        "at least " +
        std::to_string(static_cast<int>(std::ceil(p->headerHeight * 25.4 / dpi))) + " mm";
    return false;
  }
  const int footerTop = p->body.bottom + (margin - p->headerHeight) / 2;
  p->footer = {p->body.left, footerTop, p->body.right, footerTop + p->headerHeight};
  // A page body must hold at least two lines (a rectangle holds one line fewer than the
  // line heights that fit in it).
  if ((p->body.bottom - p->body.top) / p->lineHeight < 3 || p->body.right - p->body.left < 1) {
    *error = "the page body is too small for the fonts";
    return false;
  }
  return true;
}

int LineHeightOf(CDC* dc, CFont* font) {
  TEXTMETRIC tm{};
  CFont* old = dc->SelectObject(font);
  dc->GetTextMetrics(&tm);
  dc->SelectObject(old);
  return tm.tmHeight + tm.tmExternalLeading;
}

}  // namespace tarvel::print
