// The plain reading of the wrapping and pagination rules, on strings, for checking the
// cursor-based layout against: every line taken off a copied string, every prefix of a cut
// word measured anew. Quadratic, and meant to be.
#pragma once

#include <string>
#include <vector>

#include "layout/layout_engine.h"
#include "platform/cstring.h"
#include "tarvel/print_module.h"

namespace tarvel::testing {

/// `s` with control and non-ASCII bytes written as \xNN, for failure messages.
std::string Escaped(const CString& s);

/// Width of `s` from pen position `pen` (relative to the start of the piece): runs between
/// tabs as `measure` gives them, each tab to the next stop strictly to the right, stops every
/// 8 average character widths. Returns the pen position after `s` minus `pen`.
long long ReferenceWidth(layout::Measure& measure, const CString& s, long long pen);

/// One piece taken off `text`, by the plain reading of the rules. `continuation` in/out.
CString ReferenceWrap(layout::Measure& measure, CString& text, long long available,
                      long long gutter, bool& continuation);

/// A folio as the reference lays it out.
struct ReferenceFolio {
  int folio = 0;
  CString text;
  RECT rcText{};
  int firstLine = 0;
  int gutterWidth = 0;
  bool startsInsideLine = false;
};

/// Result of laying a whole text out.
struct ReferenceLayout {
  std::vector<ReferenceFolio> folios;
  int folioCount = 1;
  RECT rcUsed{};
  int lineCount = 0;
  int nextLineNumber = 0;
};

/// Lays `text` out for `request` by the plain reading of the rules, measuring on `request.hDC` in
/// `request.pAltFont`; stores nothing and changes none of the module's globals.
ReferenceLayout ReferenceLayoutFolios(const PrnRequest& request, const CString& text);

}  // namespace tarvel::testing
