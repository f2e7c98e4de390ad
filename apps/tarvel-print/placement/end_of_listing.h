// The end of a listing: a block after the last element that says what the listing holds, so
// that a reviewer sees nothing is missing and two prints compare by one number.
//
//   End of listing
//   Files: 3
//   POUs: 2
//   Other elements: 1
//   Source lines: 120
//   Pages: 4
//   Date: 2026-12-25
//   Revision: r42
//   SHA-256 of all sources:
//   4f2a...(64 hex digits; in halves or quarters on lines too narrow for them)
//
// "Not printed: N" follows the pages when files could not be printed (they are in no count
// and not in the hash). The block starts one blank line below the last element and goes on
// on a page of its own (or more) where the last page has no room for it.
#pragma once

#include <string>
#include <vector>

#include "apps/tarvel-print/placement/header_line.h"
#include "apps/tarvel-print/placement/page_geometry.h"

namespace tarvel::print {

/// What a listing holds.
struct ListingTotals {
  int files = 0;       ///< files printed
  int pous = 0;        ///< elements that are POUs
  int others = 0;      ///< the other elements
  int notPrinted = 0;  ///< files that could not be printed
  size_t lines = 0;    ///< source lines of the printed files
  int pages = 0;       ///< every page, the contents and the end of the listing counted
  std::string date;
  std::string revision;  ///< empty: none given
  std::string hash;      ///< ListingHash of the printed files
};

/// The line of --count with the same numbers: "total: files=3 pous=2 other=1 not-printed=0
/// lines=120 pages=4 date=2026-12-25 revision=r42 sha256=HASH" (revision "-" when none).
std::string TotalsLine(const ListingTotals& totals);

/// One line of the block, where it goes.
struct EndLine {
  std::string text;
  int page = 0;  ///< 0-based, as the elements' pages
  RECT rect{};
  bool title = false;  ///< drawn in the title font
};

/// Lays out the block for `totals` (its pages not yet needed: the lines are the same for
/// any count) from `top` of page `page` down the body of `geometry`, text lines
/// `lineHeight` tall, the title `titleHeight`; `measure` measures in the text font. Returns
/// the lines; the last one's page is the listing's last.
std::vector<EndLine> LayOutEndOfListing(const ListingTotals& totals, const PageGeometry& geometry,
                                        int page, int top, int titleHeight, int lineHeight,
                                        const MeasureText& measure);

}  // namespace tarvel::print
