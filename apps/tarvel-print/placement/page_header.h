// What tarvel-print draws itself on a page: the header line and the captions of elements.
#pragma once

#include <string>

#include "apps/tarvel-print/placement/page_geometry.h"

namespace tarvel::print {

/// Draws the header of page `page` (0-based) of `pages` in `font`: "Page n of m" at the
/// right, `file` (null: none) at the left of it.
void DrawPageHeader(CDC* dc, const PageGeometry& geometry, CFont* font, int page, int pages,
                    const std::string* file);

/// Draws the caption of an element, its file name, into `rect` in `font`.
void DrawCaption(CDC* dc, CFont* font, const RECT& rect, const std::string& file);

}  // namespace tarvel::print
