// CFile on POSIX descriptors with one buffer for reading or writing.
//
// Buffer states and where the descriptor's offset stands:
//   kNone   buffer empty; offset == m_bufferStart == the position.
//   kRead   buffer holds file bytes [m_bufferStart, m_bufferStart + m_bufferLen);
//           offset == their end; position == m_bufferStart + m_bufferPos.
//   kWrite  buffer holds m_bufferLen bytes still to be written at m_bufferStart;
//           offset == m_bufferStart; position == m_bufferStart + m_bufferLen.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "file_steps_impl.h"
#include "platform/file_services.h"

// Small reads and writes go through the one buffer, large ones can pass it by, and the logical
// position stays m_bufferStart + m_bufferPos. Going from writing to reading first flushes; going
// from reading to writing first moves the descriptor back over what was read ahead. System errors
// are thrown as file exceptions, but Open returns FALSE and Abort swallows them. The destructor
// relies on Abort, so a caller who must know that the last bytes were written calls Close first.
IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

void FillError(CFileException* pError, int error, LPCTSTR lpszFileName) {
  // The last error is recorded even when the caller passes no exception object to fill.
  tarvel::SetLastErrorOf(error, lpszFileName);
  if (pError == nullptr) return;
  pError->m_cause = CFileException::OsErrorToException(error);
  pError->m_lOsError = error;
  pError->m_strFileName = lpszFileName;
}

int LastSeparator(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path[i] == '/' || path[i] == '\\') return i;
  // With no separator, -1 lets GetFileName start at -1 + 1 = 0 and return the whole name.
  return -1;
}

}  // namespace

CFile::CFile()
    : m_hFile(hFileNull),
      m_bCloseOnDelete(FALSE),
      m_pBuffer(nullptr),
      m_bufferStart(0),
      m_bufferPos(0),
      m_bufferLen(0),
      m_mode(BufferMode::kNone) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CFile() {
  CFileException error;
  if (!Open(lpszFileName, nOpenFlags, &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, lpszFileName);
}

CFile::~CFile() {
  // A descriptor not marked for closing is left open, and bytes still in the buffer are then not
  // written.
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
  delete[] m_pBuffer;
}

void CFile::ThrowOsError(int error) const {
  AfxThrowFileException(CFileException::OsErrorToException(error), error, m_strFileName);
}

void CFile::EnsureBuffer() {
  if (m_pBuffer != nullptr) return;
  m_pBuffer = new (std::nothrow) char[kBufferSize];
  if (m_pBuffer == nullptr) AfxThrowMemoryException();
}

ULONGLONG CFile::GetPosition() const {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  return m_bufferStart + m_bufferPos;
}

CString CFile::GetFileName() const { return m_strFileName.Mid(LastSeparator(m_strFileName) + 1); }

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // Only the last extension goes: "a.tar.gz" gives "a.tar". A dot at index 0 starts no extension,
  // so ".profile" stays whole.
  return dot > 0 ? name.Left(dot) : name;
}

CString CFile::GetFilePath() const { return m_strFileName; }

void CFile::SetFilePath(LPCTSTR lpszNewName) {
  if (lpszNewName == nullptr) AfxThrowInvalidArgException();
  m_strFileName = lpszNewName;
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Reusing an open object writes out and closes the old file first; errors from that are dropped.
  if (m_hFile != hFileNull) Abort();
  if (lpszFileName == nullptr || *lpszFileName == '\0') {
    FillError(pError, ENOENT, lpszFileName);
    // ENOENT maps to fileNotFound; an empty name is reported as badPath instead, with the OS code
    // kept.
    if (pError) pError->m_cause = CFileException::badPath;
    return FALSE;
  }
  int flags = O_CLOEXEC;
  switch (nOpenFlags & 3) {
    case modeRead:
      flags |= O_RDONLY;
      break;
    case modeWrite:
      flags |= O_WRONLY;
      break;
    case modeReadWrite:
      flags |= O_RDWR;
      break;
    default:
      FillError(pError, EINVAL, lpszFileName);
      // EINVAL would map to badSeek, which does not fit unusable access bits.
      if (pError) pError->m_cause = CFileException::genericException;
      return FALSE;
  }
  // A file opened for writing is truncated after the open, and only when it holds bytes:
  // ext4 takes any truncation to 0, even of an empty file (one GetTempFileNameA made), for
  // a file being replaced in place and writes it out to the disk when it is closed.
  const bool truncate = (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate);
  const bool truncateAfter = truncate && (flags & O_ACCMODE) != O_RDONLY;
  if (nOpenFlags & modeCreate) flags |= O_CREAT;
  // ftruncate needs a descriptor open for writing, so a read-only create has to truncate in the
  // open itself.
  if (truncate && !truncateAfter) flags |= O_TRUNC;
  int fd;
  do {
    fd = tarvel::steps::Open(
        (nOpenFlags & modeCreate) ? tarvel::FileStep::kTempFile : tarvel::FileStep::kOpen,
        lpszFileName, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FillError(pError, errno, lpszFileName);
    return FALSE;
  }
  // open() accepts a directory for reading; a directory is no file to read or write.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // The error is picked before close, which may overwrite errno.
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    FillError(pError, error, lpszFileName);
    return FALSE;
  }
  // Pipes and devices can be opened too but have no length to cut.
  if (truncateAfter && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0) {
    int error = errno;
    ::close(fd);
    FillError(pError, error, lpszFileName);
    return FALSE;
  }
  // The members change only after the last check, so a failed Open leaves the object closed.
  m_hFile = fd;
  m_bCloseOnDelete = TRUE;
  m_strFileName = lpszFileName;
  m_bufferStart = 0;
  m_bufferPos = m_bufferLen = 0;
  m_mode = BufferMode::kNone;
  return TRUE;
}

CFile* CFile::Duplicate() const {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Flushing or dropping the buffer changes its state but not the logical position, so the method
  // can stay const for callers.
  CFile* self = const_cast<CFile*>(this);
  // The copy shares the descriptor's offset, so put it at the logical position first.
  if (m_mode == BufferMode::kWrite) self->FlushWriteBuffer();
  if (m_mode == BufferMode::kRead) self->DropReadBuffer();
  int fd = fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowOsError(errno);
  CFile* copy = new CFile;
  copy->m_hFile = fd;
  copy->m_bCloseOnDelete = TRUE;
  copy->m_strFileName = m_strFileName;
  // Both objects start at the same position but track it separately from here on, while reading,
  // writing or seeking through either one moves the offset they share.
  copy->m_bufferStart = m_bufferStart;
  return copy;
}

void CFile::FlushWriteBuffer() {
  if (m_mode != BufferMode::kWrite) return;
  UINT pending = m_bufferLen;
  ULONGLONG start = m_bufferStart;
  // Whatever happens the buffer is empty afterwards, so an error is reported once.
  m_mode = BufferMode::kNone;
  m_bufferPos = m_bufferLen = 0;
  // The position moves past the pending bytes: a start of 8000 with 100 pending becomes 8100, just
  // where a complete write leaves the descriptor.
  m_bufferStart = start + pending;
  WriteAll(m_pBuffer, pending);
}

void CFile::DropReadBuffer() {
  if (m_mode != BufferMode::kRead) return;
  ULONGLONG pos = m_bufferStart + m_bufferPos;
  // With bytes 1000 to 1499 buffered and 200 of them consumed, the descriptor goes back from 1500
  // to 1200. A fully consumed buffer needs no call. The seek comes before the state changes, so a
  // failure leaves the buffer usable.
  if (m_bufferPos != m_bufferLen && lseek(m_hFile, static_cast<off_t>(pos), SEEK_SET) < 0)
    ThrowOsError(errno);
  m_mode = BufferMode::kNone;
  m_bufferStart = pos;
  m_bufferPos = m_bufferLen = 0;
}

void CFile::WriteAll(const char* p, size_t nCount) {
  while (nCount > 0) {
    // One call may take only part of the bytes; the loop goes on with the rest.
    ssize_t n = tarvel::steps::Write(m_hFile, p, nCount);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    // No progress without an error would loop forever, so it is treated as a full disk.
    if (n == 0) ThrowOsError(ENOSPC);
    p += n;
    nCount -= static_cast<size_t>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  LONGLONG base;
  switch (nFrom) {
    case begin:
      base = 0;
      break;
    case current:
      base = static_cast<LONGLONG>(GetPosition());
      break;
    case end:
      // GetLength counts bytes still in the write buffer, so the end is right without a flush.
      base = static_cast<LONGLONG>(GetLength());
      break;
    default:
      AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  }
  LONGLONG target = base + lOff;
  if (target < 0) AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  ULONGLONG pos = static_cast<ULONGLONG>(target);
  // Within what was read ahead: no system call (headers are often read and re-read).
  if (m_mode == BufferMode::kRead && pos >= m_bufferStart && pos <= m_bufferStart + m_bufferLen) {
    // With bytes 1000 to 1499 buffered, seeking to 1200 sets m_bufferPos to 200. Position 1500 is
    // accepted too: the buffer is then used up and the descriptor already stands there for the
    // next fill.
    m_bufferPos = static_cast<UINT>(pos - m_bufferStart);
    return pos;
  }
  // Pending bytes belong at the old offset, so they must go out before lseek moves it. A read
  // buffer is simply discarded below, as the seek is absolute.
  FlushWriteBuffer();
  if (lseek(m_hFile, static_cast<off_t>(pos), SEEK_SET) < 0) ThrowOsError(errno);
  m_mode = BufferMode::kNone;
  m_bufferStart = pos;
  m_bufferPos = m_bufferLen = 0;
  return pos;
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Bytes flushed after the cut could make the file grow again. The position is kept, even if it
  // now lies past the new end.
  FlushWriteBuffer();
  DropReadBuffer();
  if (ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0) ThrowOsError(errno);
}

ULONGLONG CFile::GetLength() const {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  struct stat st;
  if (fstat(m_hFile, &st) != 0) ThrowOsError(errno);
  ULONGLONG length = static_cast<ULONGLONG>(st.st_size);
  // Pending bytes can reach past the end on disk: 1000 bytes there, with 300 pending at 900, make
  // a length of 1200.
  if (m_mode == BufferMode::kWrite && m_bufferStart + m_bufferLen > length)
    length = m_bufferStart + m_bufferLen;
  return length;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (nCount == 0) return 0;
  if (lpBuf == nullptr) AfxThrowInvalidArgException();
  FlushWriteBuffer();
  char* out = static_cast<char*>(lpBuf);
  UINT total = 0;
  // Loops until the request is met or the file ends, so a short count means end of file.
  while (total < nCount) {
    if (m_mode == BufferMode::kRead && m_bufferPos < m_bufferLen) {
      UINT n = m_bufferLen - m_bufferPos;
      if (n > nCount - total) n = nCount - total;
      memcpy(out + total, m_pBuffer + m_bufferPos, n);
      m_bufferPos += n;
      total += n;
      continue;
    }
    UINT want = nCount - total;
    if (want >= kBufferSize) {
      // Large reads go straight into the caller's memory.
      DropReadBuffer();
      ssize_t n = tarvel::steps::Read(m_hFile, out + total, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowOsError(errno);
      }
      if (n == 0) break;
      // The buffer is empty here, so m_bufferStart alone is the position and must follow the
      // descriptor.
      m_bufferStart += static_cast<ULONGLONG>(n);
      total += static_cast<UINT>(n);
      continue;
    }
    const char* unused;
    // This only fills the buffer; the next round copies from it. 0 means end of file.
    if (PeekBuffered(&unused) == 0) break;
  }
  return total;
}

// Returns the unread bytes without consuming them; SkipBuffered then moves past those used. The
// pointer is good only until the buffer is refilled or written to.
UINT CFile::PeekBuffered(const char** ppData) {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (m_mode == BufferMode::kRead && m_bufferPos < m_bufferLen) {
    *ppData = m_pBuffer + m_bufferPos;
    return m_bufferLen - m_bufferPos;
  }
  FlushWriteBuffer();
  EnsureBuffer();
  // A used-up buffer ends where the descriptor stands, so the new fill begins at this position.
  ULONGLONG pos = m_bufferStart + m_bufferPos;
  for (;;) {
    ssize_t n = tarvel::steps::Read(m_hFile, m_pBuffer, kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Nothing buffered any more; the descriptor has not moved.
      m_mode = BufferMode::kNone;
      m_bufferStart = pos;
      m_bufferPos = m_bufferLen = 0;
      ThrowOsError(errno);
    }
    m_mode = BufferMode::kRead;
    m_bufferStart = pos;
    m_bufferPos = 0;
    m_bufferLen = static_cast<UINT>(n);
    *ppData = m_pBuffer;
    return m_bufferLen;
  }
}

void CFile::SkipBuffered(UINT nCount) {
  if (m_mode != BufferMode::kRead) return;
  UINT avail = m_bufferLen - m_bufferPos;
  // Clamped to what is buffered: skipping 80 with 50 left moves 50.
  m_bufferPos += nCount < avail ? nCount : avail;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (m_hFile == hFileNull)
    AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (nCount == 0) return;
  if (lpBuf == nullptr) AfxThrowInvalidArgException();
  DropReadBuffer();
  const char* in = static_cast<const char*>(lpBuf);
  // A large block goes straight out only when nothing is pending; otherwise it would overtake the
  // earlier bytes.
  if (m_mode != BufferMode::kWrite && nCount >= kBufferSize) {
    WriteAll(in, nCount);
    m_bufferStart += nCount;
    return;
  }
  EnsureBuffer();
  while (nCount > 0) {
    if (m_mode != BufferMode::kWrite) {
      m_mode = BufferMode::kWrite;
      m_bufferPos = m_bufferLen = 0;
    }
    UINT n = kBufferSize - m_bufferLen;
    if (n > nCount) n = nCount;
    memcpy(m_pBuffer + m_bufferLen, in, n);
    m_bufferLen += n;
    // Keeps GetPosition counting the pending bytes.
    m_bufferPos = m_bufferLen;
    in += n;
    nCount -= n;
    // Flushing as soon as the buffer is full leaves room in each round, so n is never 0. The flush
    // resets the mode, which the next round sets again.
    if (m_bufferLen == kBufferSize) FlushWriteBuffer();
  }
}

namespace {

// Sets (F_WRLCK) or clears (F_UNLCK) a POSIX record lock on a byte range of `fd`.
void SetRangeLock(int fd, short type, ULONGLONG dwPos, ULONGLONG dwCount, const CString& name) {
  if (fd == CFile::hFileNull) AfxThrowFileException(CFileException::invalidFile, EBADF, name);
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(dwPos);
  // By the rules of fcntl, a count of 0 reaches to the end of the file, however far it grows.
  lock.l_len = static_cast<off_t>(dwCount);
  // F_SETLK does not wait: a range held by another process fails at once.
  if (fcntl(fd, F_SETLK, &lock) != 0)
    AfxThrowFileException(CFileException::lockViolation, errno, name);
}

}  // namespace

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  // POSIX record locks belong to the process, and closing any of its descriptors for the file, a
  // duplicate's included, releases them. A write lock needs a descriptor open for writing.
  SetRangeLock(m_hFile, F_WRLCK, dwPos, dwCount, m_strFileName);
}

void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  SetRangeLock(m_hFile, F_UNLCK, dwPos, dwCount, m_strFileName);
}

int CFile::CloseDescriptor() {
  int error = 0;
  // Linux has released the descriptor even when close reports EINTR; a second close could hit one
  // that was opened since.
  if (::close(m_hFile) != 0 && errno != EINTR) error = errno;
  // Pending bytes are discarded here, so callers flush first. The file name stays, and Close still
  // needs it for its exception.
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_mode = BufferMode::kNone;
  m_bufferStart = 0;
  m_bufferPos = m_bufferLen = 0;
  return error;
}

void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  if (m_mode == BufferMode::kWrite) {
    // Still tries to save the pending bytes, but no file error may leave, as the destructor calls
    // this.
    try {
      FlushWriteBuffer();
    } catch (CException* e) {
      e->Delete();
    }
  }
  CloseDescriptor();
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  // A failed write throws here, before the sync.
  FlushWriteBuffer();
  // Pipes and terminals cannot be synced; that is no error of the data.
  if (tarvel::steps::Fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
    ThrowOsError(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  int error = 0;
  if (m_mode == BufferMode::kWrite) {
    try {
      FlushWriteBuffer();
    } catch (CFileException* e) {
      // The error is held back so that the descriptor is closed before anything is thrown.
      error = static_cast<int>(e->m_lOsError);
      e->Delete();
    }
  }
  if (error == 0 && tarvel::steps::Refused(tarvel::FileStep::kClose)) error = errno;
  int closeError = CloseDescriptor();
  // The earliest error is reported: a full disk during the flush is not hidden by a later close
  // error.
  if (error == 0) error = closeError;
  if (error != 0) ThrowOsError(error);
}

UINT CFile::GetBufferPtr(UINT /*nCommand*/, UINT /*nCount*/, void** ppBufStart, void** ppBufMax) {
  // Gives no direct access to the buffer: both pointers come back null.
  if (ppBufStart) *ppBufStart = nullptr;
  if (ppBufMax) *ppBufMax = nullptr;
  return 0;
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (lpszFileName == nullptr) AfxThrowInvalidArgException();
  if (::unlink(lpszFileName) != 0)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, lpszFileName);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (lpszOldName == nullptr || lpszNewName == nullptr) AfxThrowInvalidArgException();
  // A failure is reported under the old name, whichever path caused it.
  if (tarvel::steps::Rename(lpszOldName, lpszNewName) != 0)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, lpszOldName);
}
