// What tarvel-print draws itself on a page: the header line and the captions of elements,
// their texts placed by the header line's shorten-then-drop order (header_line.h).
#pragma once

#include <string>

#include "apps/tarvel-print/inputs/element_list.h"
#include "apps/tarvel-print/placement/header_line.h"
#include "apps/tarvel-print/placement/page_geometry.h"

namespace tarvel::print {

/// The texts of the header of page `page` (0-based) of `pages`: "Page n of m" and "n/m",
/// "Revision R" for a `revision` that is not empty, with the other texts as given.
HeaderTexts PageHeaderTexts(const std::string& title, const std::string& pou,
                            const std::string& file, const std::string& revision,
                            const std::string& date, int page, int pages);

/// Draws the header line into `geometry.header` in `font`, neighbours a line height apart.
void DrawPageHeader(CDC* dc, const PageGeometry& geometry, CFont* font, const HeaderTexts& texts);

/// Draws the caption of an element into `rect` in `font`: its POU (empty: unknown) and its
/// file with its lines ("plant.st, lines 12-50") at the left, "SHA-256 " and the first digits
/// of its file's hash at the right, a line height apart, shortened and dropped by the
/// header's order (the hash as the date). Where that order would drop the file, the lines
/// stay alone ("lines 12-50"), so that a caption always says where its lines come from.
void DrawCaption(CDC* dc, CFont* font, const RECT& rect, int gap, const std::string& pou,
                 const std::string& file, const std::string& lines, const std::string& hash);

/// What a run's pages have in common for their footers: title, revision, print date and time.
struct RunFooterTexts {
  std::string title, revision, date, time;
};

/// The footer's values on page `page` (0-based, contents counted) of `pages`, whose first
/// element is `head` of `file` (null: a page of no element, which shows the print date).
FooterValues FooterValuesOf(const RunFooterTexts& run, int page, int pages, const RunFile* file,
                            const Element* head);

/// Draws the footer line `footer` with `values` into `geometry.footer` in `font`.
void DrawFooter(CDC* dc, const PageGeometry& geometry, CFont* font, const FooterTemplate& footer,
                const FooterValues& values);

}  // namespace tarvel::print
