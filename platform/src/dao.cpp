// The DAO exception.
#include "platform/dao.h"

#include <cstdio>

// An exception that owns its error record and hands out the record's description as the message,
// with FALSE when no record or no buffer exists.
IMPLEMENT_DYNAMIC(CDaoException, CException)

CDaoException::~CDaoException() { delete m_pErrorInfo; }

BOOL CDaoException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError == nullptr || nMaxError == 0) return FALSE;
  *lpszError = '\0';
  if (m_pErrorInfo == nullptr) return FALSE;
  snprintf(lpszError, nMaxError, "%s", m_pErrorInfo->m_strDescription.GetString());
  return TRUE;
}
