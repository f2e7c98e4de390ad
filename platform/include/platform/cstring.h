// CString: MFC's 8-bit string, reference-counted with copy-on-write.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/types.h"

class CString;

namespace tarvel {
/// Gives back to the system the memory of the first `nCount` bytes of `s`, in whole memory
/// pages, when `s` alone holds its characters: those bytes then read as zeros, all others
/// are as they were. For a reader that goes through a large string once from front to back
/// and never looks back at what it has passed; calling it again with a larger count gives
/// back the rest. Does nothing to a shared string. Returns the number of bytes given back.
TARVEL_PLATFORM_API size_t ReleaseConsumed(CString& s, int nCount);
}  // namespace tarvel

/// An 8-bit string in the process code page. The object is exactly one pointer to the
/// string's NUL-terminated characters; a header with the reference count, the length and
/// the capacity sits in front of them. Copies share the characters (O(1)) until one of
/// them is changed. Lengths and positions count bytes; `Find` steps over the multi-byte
/// characters of the process code page (tarvel::CharLength). Allocation failure throws `CMemoryException*`.
/// Not thread-safe beyond the reference count itself.
class TARVEL_PLATFORM_API CString {
 public:
  CString();
  CString(const CString& other);
  CString(CString&& other) noexcept;
  CString(const char* psz);  // NOLINT: converting, as in MFC; null gives an empty string
  CString(const char* pch, int nLength);
  CString(char ch, int nRepeat = 1);
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* psz);
  CString& operator=(char ch);

  /// Length in bytes, without the terminating NUL.
  int GetLength() const { return Header()->length; }
  bool IsEmpty() const { return GetLength() == 0; }
  /// Makes the string empty and releases its characters.
  void Empty();

  char GetAt(int nIndex) const { return m_pchData[nIndex]; }
  char operator[](int nIndex) const { return m_pchData[nIndex]; }
  void SetAt(int nIndex, char ch);

  operator const char*() const { return m_pchData; }  // NOLINT: as in MFC
  const char* GetString() const { return m_pchData; }

  /// strcmp-like comparison of the bytes.
  int Compare(const char* psz) const;
  int CompareNoCase(const char* psz) const;

  /// Index of the first `ch` at or after `nStart`, or -1. A negative start counts as 0;
  /// a start at or past the end gives -1. Characters of more than one byte
  /// (tarvel::CharLength) are stepped over, so a byte inside one is never matched; a byte
  /// that is a character of its own (a CR after a lone lead byte, a stray UTF-8 byte) is
  /// found. The search ends at the first NUL at or after `nStart`, under every code page,
  /// as Windows' searches do; a NUL is never found.
  int Find(char ch, int nStart = 0) const;
  /// Index of the first occurrence of `pszSub` at or after `nStart` that begins on a
  /// character boundary, or -1; it ends at the first NUL as `Find(ch)` does. An empty
  /// substring is found at `nStart`.
  int Find(const char* pszSub, int nStart = 0) const;
  /// Index of the last `ch` before the first NUL that is a character of its own, or -1.
  int ReverseFind(char ch) const;
  /// Index of the first byte that is one of `pszCharSet`, or -1.
  int FindOneOf(const char* pszCharSet) const;

  /// The first `nCount` bytes (all of them when the string is shorter; none when negative).
  CString Left(int nCount) const;
  /// The bytes from `nFirst` to the end.
  CString Mid(int nFirst) const;
  /// `nCount` bytes from `nFirst`, clamped to the string.
  CString Mid(int nFirst, int nCount) const;
  /// The last `nCount` bytes.
  CString Right(int nCount) const;

  /// Removes `nCount` bytes at `nIndex` (to the end at most); returns the new length.
  int Delete(int nIndex, int nCount = 1);
  /// Inserts before `nIndex` (appends when past the end); returns the new length.
  int Insert(int nIndex, char ch);
  int Insert(int nIndex, const char* psz);

  /// Lower-/upper-cases ASCII letters that are characters of their own; the bytes of longer
  /// characters are kept.
  CString& MakeLower();
  CString& MakeUpper();
  /// Removes trailing (leading) white space: bytes 0x09-0x0D and 0x20.
  CString& TrimRight();
  CString& TrimLeft();
  /// Removes trailing (leading) bytes that are in `pszTargets`.
  CString& TrimRight(const char* pszTargets);
  CString& TrimLeft(const char* pszTargets);

  CString& operator+=(const CString& other);
  CString& operator+=(const char* psz);
  CString& operator+=(char ch);
  /// Appends `nLength` bytes from `pch` (which may hold NUL bytes).
  void Append(const char* pch, int nLength);

  /// printf-style formatting (`%d`, `%ld`, `%s`, `%lx`, `%u`, widths and the rest of C's
  /// conversions). `Format` replaces the string; `AppendFormat` appends.
  void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* pszFormat, va_list args);
  void AppendFormatV(const char* pszFormat, va_list args);

  /// A writable buffer of at least `nMinBufLength` bytes plus the NUL; call
  /// `ReleaseBuffer` before any other member.
  char* GetBuffer(int nMinBufLength);
  char* GetBufferSetLength(int nNewLength);
  /// Ends a `GetBuffer`: the new length, or strlen of the buffer when -1.
  void ReleaseBuffer(int nNewLength = -1);
  /// Reserves room for `nLength` bytes without changing the text.
  void Preallocate(int nLength);

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, const char* b);
  friend CString operator+(const char* a, const CString& b);
  friend CString operator+(const CString& a, char b);
  friend size_t tarvel::ReleaseConsumed(CString& s, int nCount);

 private:
  struct Data {
    int refs;      // -1 for the shared empty string, which is never freed
    int length;    // bytes in use
    int capacity;  // bytes allocated for characters, without the NUL
    char* chars() { return reinterpret_cast<char*>(this + 1); }
  };

  Data* Header() const { return reinterpret_cast<Data*>(m_pchData) - 1; }
  static char* EmptyChars();
  static Data* Allocate(int capacity);
  void Release();
  void AssignCopy(const char* pch, int nLength);
  /// Makes the characters this object's own, with room for `nCapacity` bytes at least.
  void PrepareWrite(int nCapacity);

  char* m_pchData;
};

static_assert(sizeof(CString) == sizeof(char*), "a CString is exactly one pointer");

TARVEL_PLATFORM_API bool operator==(const CString& a, const CString& b);
TARVEL_PLATFORM_API bool operator==(const CString& a, const char* b);
TARVEL_PLATFORM_API bool operator==(const char* a, const CString& b);
TARVEL_PLATFORM_API bool operator!=(const CString& a, const CString& b);
TARVEL_PLATFORM_API bool operator!=(const CString& a, const char* b);
TARVEL_PLATFORM_API bool operator<(const CString& a, const CString& b);
