// Placing the document elements on the pages.
#include "apps/tarvel-print/placement/elements.h"

namespace tarvel::print {

int PlaceElements(const PageGeometry& g, size_t count, const CountElement& countElement,
                  std::vector<Placement>* places) {
  places->assign(count, Placement{});
  int page = 0;
  bool pageUsed = false;  // something is already on `page`
  LONG bottom = 0;        // bottom of the last element's text on `page`
  for (size_t i = 0; i < count; ++i) {
    Placement& p = (*places)[i];
    p.firstPage = page;
    p.rcFirst = g.body;
    if (pageUsed) {
      // Below the one before, after a blank line and the caption, when two lines fit.
      const LONG captionTop = bottom + g.lineHeight;
      const LONG top = captionTop + g.headerHeight;
      if ((g.body.bottom - top) / g.lineHeight - 1 >= 2) {
        p.hasCaption = true;
        p.caption = {g.body.left, captionTop, g.body.right, top};
        p.rcFirst.top = top;
      } else {
        p.firstPage = page + 1;
      }
    }
    const std::optional<Counted> counted = countElement(i, p.rcFirst);
    if (!counted) {
      p = Placement{};
      continue;
    }
    p.folios = counted->folios < 1 ? 1 : counted->folios;
    p.rcUsed = counted->rcUsed;
    page = p.lastPage();
    bottom = p.rcUsed.bottom;
    pageUsed = true;
  }
  return pageUsed ? page + 1 : 0;
}

int FirstElementOnPage(const std::vector<Placement>& places, size_t from, int page) {
  for (size_t i = from; i < places.size(); ++i) {
    if (places[i].folios > 0 && places[i].firstPage > page) break;
    if (places[i].onPage(page)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tarvel::print
