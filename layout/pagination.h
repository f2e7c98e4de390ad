// Pagination: a POU body numbered, wrapped and cut into folios, one folio job per folio.
#pragma once

#include "layout/wrap.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "tarvel/print_module.h"

/// CountTextLines of the text being laid out; sizes the line-number gutter. [main thread]
extern int g_nLineCount;
/// The number that the next source line to begin will carry; 1 at the start of a text.
extern int g_nNextLineNumber;
/// Set while the last piece placed ended inside its source line.
extern BOOL g_bContinuation;

/// 1 plus the number of CRs at positions 1 and later (a CR at position 0 is not counted):
/// "A\r\nB\r\n" gives 3, "\r\n" gives 1, "" gives 1.
int CountTextLines(const CString& text);

/// Lays out one folio: takes what it places off the front of `text` (in/out), in the
/// working rectangle `rcWork` (read), as folio number `nFolio` (1-based; raised by one when
/// text is left over). Measures in `request.pAltFont` on `request.hDC` and sets
/// g_nGutterWidth. The folio's job is stored in the element's folio list unless the request
/// counts only (nFolio 99999) or no list is registered for its key. On the last folio it
/// writes `request.rcUsed`. A folio that is less than two line heights tall still takes one
/// piece. Does nothing when `text` is empty.
void LayoutFolio(PrnRequest& request, CString& text, RECT& rcWork, int& nFolio);

/// Lays out a whole text (taken by value: the caller's string is not changed) into folios.
/// The caller sets `rcWork` to `request.rcFirst` and `nFolio` to 1; afterwards `nFolio` is
/// the folio count, and later folios used the top and bottom of `request.rcNext` with the
/// left and right of `rcWork`. Resets the layout globals first. Linear in the text's
/// length. Without a usable device context nothing is laid out.
void LayoutFolios(PrnRequest& request, CString text, RECT& rcWork, int& nFolio);
