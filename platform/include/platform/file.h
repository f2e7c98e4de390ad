// CFile: MFC's binary file class on POSIX file descriptors, with a read/write buffer so that
// callers reading or writing a byte at a time do not cost a system call per byte.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/object.h"
#include "platform/types.h"

/// A file opened by name, read and written as bytes.
///
/// 1. `Open` (FALSE plus a filled `CFileException` on failure) or the throwing constructor.
/// 2. `Read` / `Write` / `Seek` / `GetPosition` / `GetLength`; bytes pass through one buffer
///    of kBufferSize bytes that serves reading or writing, whichever was done last.
/// 3. `Close` hands the buffered bytes to the system and closes; it throws when that fails.
///    `Abort` and the destructor close without throwing (a write error is then lost: call
///    `Close` or `Flush` to learn of it).
///
/// Errors of reading, writing, seeking and closing throw `CFileException*` (allocated with
/// new, released by the catcher with `Delete`), as MFC's `AfxThrowFileException` does; the
/// cause comes from `CFileException::OsErrorToException` and `m_lOsError` holds the errno.
/// Reaching the end of the file is not an error: `Read` returns fewer bytes.
/// Share flags are accepted and ignored (POSIX has no mandatory sharing); descriptors are
/// always opened close-on-exec. `typeText` and `typeBinary` change nothing in this class:
/// bytes are never translated (derived classes may read the flags).
class TARVEL_PLATFORM_API CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,      ///< create the file, or truncate it when it exists
    modeNoTruncate = 0x2000,  ///< with modeCreate: keep an existing file's content
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
  /// Commands of `GetBufferPtr`; a plain file has no direct buffer and answers 0 to all.
  enum BufferCommand : UINT { bufferRead, bufferWrite, bufferCommit, bufferCheck };

  static constexpr int hFileNull = -1;
  /// Bytes buffered between the caller and the system.
  static constexpr UINT kBufferSize = 64 * 1024;

  CFile();
  /// Opens at once; throws `CFileException*` when the file cannot be opened.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  /// Closes the file if it is open, without throwing.
  ~CFile() override;

  // Virtual members, in the slot order of MFC's CFile (after CObject's).

  /// Current byte offset from the start of the file.
  virtual ULONGLONG GetPosition() const;
  /// The last component of the stored path ("a.st" for "/x/a.st"; '\' also separates).
  virtual CString GetFileName() const;
  /// The file name without its extension ("a" for "/x/a.st").
  virtual CString GetFileTitle() const;
  /// The path given to `Open` or `SetFilePath`, as given.
  virtual CString GetFilePath() const;
  /// Stores a path without opening anything. A null name throws `CInvalidArgException*`.
  virtual void SetFilePath(LPCTSTR lpszNewName);
  /// Opens `lpszFileName` with `nOpenFlags` (one access mode, modeCreate, modeNoTruncate;
  /// the rest is ignored). A file already open in this object is closed first (as by
  /// `Abort`). Directories are refused (accessDenied). On failure returns FALSE and, when
  /// `pError` is not null, fills its cause, errno and file name.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  /// A new CFile (owned by the caller) on a duplicate of the descriptor, at the same position.
  virtual CFile* Duplicate() const;
  /// Moves to `lOff` from `nFrom` (begin, current, end); returns the new position. A target
  /// before the start or a bad origin throws (badSeek). Past the end is allowed.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  /// Truncates or extends the file to `dwNewLen` bytes; the position is kept.
  virtual void SetLength(ULONGLONG dwNewLen);
  /// Length of the file in bytes, bytes still in the write buffer included.
  virtual ULONGLONG GetLength() const;
  /// Reads up to `nCount` bytes into `lpBuf`; returns how many were read (fewer only at the
  /// end of the file, 0 there).
  virtual UINT Read(void* lpBuf, UINT nCount);
  /// Writes `nCount` bytes (buffered). A write error throws, at the latest at Flush/Close.
  virtual void Write(const void* lpBuf, UINT nCount);
  /// Advisory write lock (fcntl) on a byte range; failure throws lockViolation.
  virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
  virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
  /// Closes without throwing; buffered bytes are still offered to the system.
  virtual void Abort();
  /// Hands buffered bytes to the system and asks it to put them on the disk (fsync).
  virtual void Flush();
  /// Hands buffered bytes to the system and closes; throws when either fails (the file is
  /// closed all the same). Closing a closed file does nothing.
  virtual void Close();
  /// Always 0: the bytes of a disk file are not reachable in memory.
  virtual UINT GetBufferPtr(UINT nCommand, UINT nCount = 0, void** ppBufStart = nullptr,
                            void** ppBufMax = nullptr);

  /// Seeks to the start.
  void SeekToBegin() { Seek(0, begin); }
  /// Seeks to the end; returns the length.
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  /// True while a file is open.
  bool IsOpen() const { return m_hFile != hFileNull; }

  /// Deletes a file; throws `CFileException*` on failure.
  static void Remove(LPCTSTR lpszFileName);
  /// Renames a file; throws `CFileException*` on failure.
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);

  /// The descriptor, or hFileNull.
  int m_hFile;

 protected:
  /// For derived classes that scan text: the bytes already buffered at the current
  /// position, reading the next block from the file when none are (read errors throw).
  /// Returns their count (0 at the end of the file) and points `*ppData` at them; the
  /// pointer stays valid until the next call of any member. Consume them with SkipBuffered.
  UINT PeekBuffered(const char** ppData);
  /// Moves the position over `nCount` bytes that `PeekBuffered` returned.
  void SkipBuffered(UINT nCount);
  /// Hands the pending bytes of the write buffer to the system, without asking for the disk
  /// (Flush does both); throws on failure (the bytes are dropped).
  void FlushWriteBuffer();

  BOOL m_bCloseOnDelete;
  CString m_strFileName;

 private:
  enum class BufferMode { kNone, kRead, kWrite };

  [[noreturn]] void ThrowOsError(int error) const;
  void EnsureBuffer();
  /// Leaves read mode: moves the descriptor back to the logical position.
  void DropReadBuffer();
  /// Writes `nCount` bytes straight to the descriptor.
  void WriteAll(const char* p, size_t nCount);
  /// Closes the descriptor and forgets the buffer; returns the errno of close (0 if fine).
  int CloseDescriptor();

  char* m_pBuffer;          // kBufferSize bytes, allocated at the first read or write
  ULONGLONG m_bufferStart;  // file offset of m_pBuffer[0]
  UINT m_bufferPos;         // position inside the buffer (== m_bufferLen when writing)
  UINT m_bufferLen;         // valid bytes (read) or pending bytes (write)
  BufferMode m_mode;
};
