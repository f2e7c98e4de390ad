// A PDF's navigation read back with qpdf: outline entries with their pages, links with
// their rectangles and target pages, and the document information.
#pragma once

#include <string>
#include <vector>

namespace tarvel::testing {

struct PdfOutlineEntry {
  std::string title;  ///< UTF-8
  int page = 0;       ///< from 1; 0 when it points nowhere
  std::vector<PdfOutlineEntry> kids;
};

struct PdfLink {
  int page = 0;    ///< the page it is on, from 1
  int target = 0;  ///< the page it opens, from 1; 0 when it points nowhere
  double left = 0, bottom = 0, right = 0, top = 0;  ///< PDF points, y up
};

struct PdfNavigation {
  std::string error;  ///< empty when the PDF was read
  int pages = 0;
  std::vector<PdfOutlineEntry> outline;
  std::vector<PdfLink> links;  ///< by page, then in the page's order
  std::string title, creator;  ///< the document information (pdfinfo)
  bool damaged = false;        ///< qpdf --check found a fault
};

/// Reads `pdf` with qpdf --json (and qpdf --check, pdfinfo).
PdfNavigation ReadPdfNavigation(const std::string& pdf);

}  // namespace tarvel::testing
