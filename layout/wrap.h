// Line wrapping: the next printed line (piece) taken off the front of the text to lay out.
#pragma once

#include "platform/cstring.h"

class CDC;

/// Takes the next piece off the front of `text` and returns it: the whole next source line
/// with CR LF when it fits beside the line-number gutter (g_nGutterWidth) within `nWidth`,
/// else the words that fit (each with its delimiter: blank, tab, full stop, colon,
/// semicolon, LF), else the longest start of a word wider than the line. What does not fit
/// goes back in front of `text`, and g_bContinuation is set; it is cleared when only the
/// line's LF would go back (the piece then takes the whole line), and left alone otherwise.
/// Widths are measured on `pDC` in the font selected into it, in logical units, a tab up to
/// the tab stop where DrawText will put it when the piece is drawn after the gutter. Every
/// call with a non-empty text shortens it; an empty text gives an empty piece.
CString WrapFolioLine(CDC* pDC, CString& text, int nWidth);
