// RV_CPrnJob: one laid-out folio, kept in its element's folio list until released.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

struct PrnRequest;

/// One folio of a document element: which folio, its text, where the text goes, and the
/// numbers that drawing needs to reproduce the line numbering. Created and filled by the
/// pagination; owned by the element's folio list. Dynamic creation serves the host.
class RV_CPrnJob : public CObject {
  DECLARE_DYNCREATE(RV_CPrnJob)

 public:
  RV_CPrnJob();
  ~RV_CPrnJob() override;

  /// Draws the folio on the request's device context. The caller first sets
  /// g_nDrawLineNumber from m_nFirstLine and g_nGutterWidth from m_nGutterWidth.
  /// Does not change the job.
  void Draw(PrnRequest* pRequest) const;

  int m_nFolio;          ///< 0-based index of the folio within its element
  CString m_strText;     ///< the folio text: pieces, CR LF ending a source line, CR between pieces
  RECT m_rcText;         ///< area the text occupies, logical units
  int m_nFirstLine;      ///< number of the first source line that begins on the folio
  int m_nGutterWidth;    ///< gutter width measured when the folio was laid out
  /// The folio's first piece continues a source line begun on the folio before, whose
  /// number is m_nFirstLine - 1: drawing leaves that piece unnumbered.
  BOOL m_bStartsInsideLine;
};
