// MFC's DAO types that the workbench's project-database classes are declared with: the
// database connection, the DAO exception and its error information.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/object.h"

/// A DAO database connection. Ours opens nothing: the type lets the project-database
/// classes be declared and a connection be handed around by pointer.
class TARVEL_PLATFORM_API CDaoDatabase : public CObject {};

/// What DAO tells about one error.
struct TARVEL_PLATFORM_API CDaoErrorInfo {
  LONG m_lErrorCode = 0;
  CString m_strDescription;  ///< the text shown to the user
};

/// A DAO error. Thrown by pointer and released with `Delete`, as every CException.
class TARVEL_PLATFORM_API CDaoException : public CException {
  DECLARE_DYNAMIC(CDaoException)
 public:
  CDaoException() = default;
  /// Frees the error information too.
  ~CDaoException() override;
  CDaoException(const CDaoException&) = delete;
  CDaoException& operator=(const CDaoException&) = delete;

  /// The error information's description; FALSE (and an empty text) without error information.
  BOOL GetErrorMessage(char* lpszError, UINT nMaxError,
                       UINT* pnHelpContext = nullptr) const override;

  /// The error's information, or null when DAO gave none. [exception-owned]: allocated with
  /// `new`, freed with the exception.
  CDaoErrorInfo* m_pErrorInfo = nullptr;
};
