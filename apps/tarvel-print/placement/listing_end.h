// The end of the listing of a run (end_of_listing.h): its totals from the elements as they
// are placed, its lines laid out below the last element, and drawn on their pages.
#pragma once

#include <vector>

#include "apps/tarvel-print/inputs/element_list.h"
#include "apps/tarvel-print/placement/elements.h"
#include "apps/tarvel-print/placement/end_of_listing.h"

namespace tarvel::print {

/// What the listing of `elements` (placed at `places`, read from `files`) counts: the files
/// printed, their POUs and other elements, the files not printed, the source lines and, when
/// anything prints, the hash of the printed files; the pages, the date and the revision are
/// the caller's. `printedFiles` gets the indexes of the files printed, `last` the place of the
/// last element printed (null: none).
ListingTotals CountListing(const std::vector<RunFile>& files,
                           const std::vector<RunElement>& elements,
                           const std::vector<Placement>& places, std::vector<size_t>* printedFiles,
                           const Placement** last);

/// Lays out the end of the listing for `*totals` below `last` on `dc` in `textFont` (the
/// process code page UTF-8), the title in `titleHeight`. The block may add pages to the
/// `*pages` of the elements; `totals->pages` becomes every page, the `contentsPages` in front
/// of them counted.
std::vector<EndLine> PlaceEndOfListing(CDC* dc, CFont* textFont, const PageGeometry& page,
                                       const Placement& last, int contentsPages, int* pages,
                                       ListingTotals* totals);

/// Draws the lines of `lines` that fall on element page `page`, the title in `titleFont`.
void DrawEndLines(CDC* dc, CFont* titleFont, CFont* textFont, const std::vector<EndLine>& lines,
                  int page);

}  // namespace tarvel::print
