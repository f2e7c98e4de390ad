// The page of tarvel-print: paper, margins, the header line and the body rectangle, in
// logical units of the device.
#pragma once

#include <string>

#include "apps/tarvel-print/inputs/options.h"
#include "platform/gdi.h"

namespace tarvel::print {

/// Where things go on every page, in logical units.
struct PageGeometry {
  int pageWidth = 0, pageHeight = 0;
  RECT header{};         ///< the header line at the top margin
  RECT body{};           ///< one blank line below the header down to the bottom margin
  RECT footer{};         ///< the footer line, in the middle of the bottom margin
  int lineHeight = 1;    ///< a line of the alternate font (tmHeight + tmExternalLeading)
  int headerHeight = 1;  ///< a line of the header font
};

/// `mm` millimetres in logical units at `dpi`.
int Units(double mm, int dpi);

/// Makes `*font` from the user's `choice` with the face name `face`, sized at the options'
/// resolution. False when the font cannot be made.
bool MakeFont(CFont* font, const FontChoice& choice, const std::string& face, int dpi);

/// Measures the fonts on `dc` and lays out the page of `options`. False with `*error` when
/// the fonts have no height or the body cannot hold two lines.
bool MeasurePage(const Options& options, CDC* dc, CFont* altFont, CFont* headerFont,
                 PageGeometry* page, std::string* error);

/// The height of a line of `font` on `dc` (tmHeight + tmExternalLeading).
int LineHeightOf(CDC* dc, CFont* font);

}  // namespace tarvel::print
