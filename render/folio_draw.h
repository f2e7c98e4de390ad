// Folio drawing: the pieces of a folio text, one under the other, with their line numbers
// right-aligned in the gutter.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CDC;
class CFont;

/// Draws the folio text `pText` (not changed) piece by piece into `rcText`, starting at its
/// top: a CR ends a piece, a CR LF also ends its source line, so that the next piece is
/// numbered; a piece that follows a lone CR continues its line and gets no number. A piece
/// that begins with a backspace is drawn, without it, in `pAltFont`, with its number; other
/// pieces in the font selected into `pDC`. Numbers start at g_nDrawLineNumber, which rises
/// by one per numbered piece; the gutter is g_nGutterWidth wide. With `bStartsInsideLine`
/// the first piece continues a source line begun on the folio before and gets no number.
/// Returns the working rectangle after the last piece (`rcText` when the text is empty).
RECT DrawFolioText(CDC* pDC, CFont* pAltFont, const CString* pText, RECT rcText,
                   BOOL bStartsInsideLine = FALSE);

/// Draws one piece at the top of `*pRect`: when `bNumbered`, g_nDrawLineNumber as "%d  "
/// right-aligned in the gutter (format 0x852), then the piece after the gutter (0x850; an
/// empty piece as one blank, 0x50). Moves the rectangle's top down by the height that
/// DrawText returned for the piece. Does not change g_nDrawLineNumber.
void DrawFolioLine(CDC* pDC, const CString* pPiece, RECT* pRect, BOOL bNumbered);
