// The exception classes and their throw helpers.
#include "platform/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_services.h"

// Exceptions are thrown by pointer through the AfxThrow helpers, and a handler finishes with
// Delete, which frees the object only if it is marked for that. GetErrorMessage puts the text into
// the caller's buffer and returns whether there was one to give. A file exception carries a cause,
// an OS error code and a file name, and its message is built from these.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

BOOL CopyMessage(const char* text, char* out, UINT max) {
  if (out == nullptr || max == 0) return FALSE;
  // Text that does not fit is cut and still counts as success: with max 4, "out of memory" arrives
  // as "out" and its terminator.
  snprintf(out, max, "%s", text);
  return TRUE;
}

const char* CauseText(int cause) {
  switch (cause) {
    case CFileException::none: return "no error";
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "bad path";
    case CFileException::tooManyOpenFiles: return "too many open files";
    case CFileException::accessDenied: return "access denied";
    case CFileException::invalidFile: return "invalid file";
    case CFileException::removeCurrentDir: return "cannot remove the current directory";
    case CFileException::directoryFull: return "directory full";
    case CFileException::badSeek: return "bad seek";
    case CFileException::hardIO: return "hardware input/output error";
    case CFileException::sharingViolation: return "sharing violation";
    case CFileException::lockViolation: return "lock violation";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "unexpected end of file";
    default: return "file error";
  }
}

}  // namespace

CException::~CException() = default;

void CException::Delete() {
  // The object may be gone after this, so a handler must read what it needs from it first.
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  // The base class has no text; the buffer is emptied so that a caller who ignores FALSE does not
  // show old contents.
  if (lpszError && nMaxError) *lpszError = '\0';
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  return CopyMessage("out of memory", lpszError, nMaxError);
}

BOOL CInvalidArgException::GetErrorMessage(char* lpszError, UINT nMaxError,
                                           UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  return CopyMessage("invalid argument", lpszError, nMaxError);
}

CFileException::~CFileException() = default;

BOOL CFileException::GetErrorMessage(char* lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (lpszError == nullptr || nMaxError == 0) return FALSE;
  const char* name = m_strFileName.IsEmpty() ? "(unnamed file)" : m_strFileName.GetString();
  // ENOENT on a.txt gives "a.txt: file not found (...)" with the system's text in the brackets; a
  // code of 0 or less leaves the brackets out.
  if (m_lOsError > 0)
    snprintf(lpszError, nMaxError, "%s: %s (%s)", name, CauseText(m_cause), strerror(m_lOsError));
  else
    snprintf(lpszError, nMaxError, "%s: %s", name, CauseText(m_cause));
  return TRUE;
}

int CFileException::OsErrorToException(LONG lOsError) {
  // Several codes share one cause, so the mapping cannot be reversed; keep the OS code where the
  // exact reason matters.
  switch (lOsError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT: return diskFull;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    default: return genericException;
  }
}

// Out of memory, there may be no memory for a new exception: one object serves every throw.
void AfxThrowMemoryException() {
  // FALSE turns off the deletion in Delete, so a handler may call it on this static object as on
  // any other.
  static CMemoryException s_outOfMemory(FALSE);
  throw &s_outOfMemory;
}
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
void AfxThrowFileException(int cause, LONG lOsError, const char* lpszFileName) {
  // A code of 0 or less leaves the last error as it was.
  if (lOsError > 0) tarvel::SetLastErrorOf(static_cast<int>(lOsError), lpszFileName);
  throw new CFileException(cause, lOsError, lpszFileName);
}
