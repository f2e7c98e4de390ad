// MFC's exception classes. They are thrown as pointers and released with Delete().
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"

/// Base of every exception of the platform library. Thrown by pointer (`throw pEx`);
/// whoever catches one releases it with `Delete`.
class TARVEL_PLATFORM_API CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  /// `bAutoDelete`: the object is on the heap and `Delete` frees it.
  explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
  ~CException() override;
  /// Frees the exception when it was allocated on the heap.
  void Delete();
  /// Copies a text describing the error into `lpszError` (at most `nMaxError` bytes with
  /// the NUL). Returns FALSE when no text is available.
  virtual BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

  BOOL m_bAutoDelete;
};

class TARVEL_PLATFORM_API CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  using CException::CException;
  BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

class TARVEL_PLATFORM_API CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  using CException::CException;
  BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

/// A file error: the cause, the system's error number and the file's name.
class TARVEL_PLATFORM_API CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, const char* lpszFileName = nullptr)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}
  ~CFileException() override;
  /// "<file>: <reason>", the reason from the cause and the system error.
  BOOL GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;

  /// The cause for a POSIX errno value.
  static int OsErrorToException(LONG lOsError);

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

[[noreturn]] TARVEL_PLATFORM_API void AfxThrowMemoryException();
[[noreturn]] TARVEL_PLATFORM_API void AfxThrowInvalidArgException();
[[noreturn]] TARVEL_PLATFORM_API void AfxThrowFileException(int cause, LONG lOsError = -1,
                                                            const char* lpszFileName = nullptr);
