// Where each document element goes: its first page, the rectangle of its first folio and the
// caption above it.
//
// - The first element starts at the top of the first page's body.
// - A later element starts one blank line below the rcUsed of the element before, after a
//   caption line with its file name, when at least two of its lines fit there (a rectangle
//   holds one line fewer than the line heights that fit in it); otherwise it starts at the
//   top of the next page's body. Later folios fill whole page bodies.
// - An element that cannot be counted takes no place: the next one goes where it would have.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "apps/tarvel-print/placement/page_geometry.h"

namespace tarvel::print {

/// The place of one element.
struct Placement {
  bool hasCaption = false;
  RECT caption{};     ///< the caption line above its first folio (with hasCaption)
  RECT rcFirst{};     ///< the rectangle of its first folio
  RECT rcUsed{};      ///< what its last folio uses, as the count gave it
  int firstPage = 0;  ///< 0-based
  int folios = 0;     ///< 0: the element is on no page
  int lastPage() const { return firstPage + folios - 1; }
  bool onPage(int page) const { return folios > 0 && firstPage <= page && page <= lastPage(); }
};

/// What counting one element alone gave.
struct Counted {
  int folios = 1;
  RECT rcUsed{};
};

/// Counts element `index` with its first folio in `rcFirst`; nullopt when it cannot be
/// counted (it then takes no place).
using CountElement = std::function<std::optional<Counted>(size_t index, const RECT& rcFirst)>;

/// Places `count` elements one after the other on pages of `page`, counting each through
/// `countElement`; fills `*places` (one per element) and returns the number of pages.
int PlaceElements(const PageGeometry& page, size_t count, const CountElement& countElement,
                  std::vector<Placement>* places);

/// The index of the first element from `from` on that is on `page`, or -1 when none is.
int FirstElementOnPage(const std::vector<Placement>& places, size_t from, int page);

}  // namespace tarvel::print
