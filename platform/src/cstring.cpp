// CString: reference-counted, copy-on-write 8-bit strings.
#include "platform/cstring.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/mbcs.h"

namespace {

// The shared empty string: a header that is never freed, then the NUL.
struct EmptyString {
  // A negative count marks the shared empty string: copying and Release test the sign and leave
  // the count alone, so this one object serves all threads without being written.
  int refs;
  int length;
  int capacity;
  // EmptyChars hands out this address and Header() is applied to it, so the fields before it must
  // line up with those of CString::Data.
  char nul;
};
EmptyString g_emptyString = {-1, 0, 0, '\0'};

bool IsSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Null counts as length 0. The limit is the one that Allocate enforces, which keeps the later
// narrowing to int exact.
int StrLen(const char* psz) {
  if (psz == nullptr) return 0;
  size_t n = strlen(psz);
  if (n > static_cast<size_t>(INT_MAX) - 64) AfxThrowMemoryException();
  return static_cast<int>(n);
}

}  // namespace

char* CString::EmptyChars() { return &g_emptyString.nul; }

// `capacity` leaves out the terminating NUL, for which one more byte is allocated. The block
// starts with one reference, owned by the caller.
CString::Data* CString::Allocate(int capacity) {
  if (capacity < 0 || capacity > INT_MAX - 64) AfxThrowMemoryException();
  void* p = malloc(sizeof(Data) + static_cast<size_t>(capacity) + 1);
  if (p == nullptr) AfxThrowMemoryException();
  Data* d = static_cast<Data*>(p);
  d->refs = 1;
  d->length = 0;
  d->capacity = capacity;
  d->chars()[0] = '\0';
  return d;
}

// Drops this string's share and falls back to the shared empty string, so the object stays usable.
// The last owner frees the block; the acquire-release order makes other threads' earlier use of it
// finish first.
void CString::Release() {
  Data* d = Header();
  if (d->refs < 0) return;
  if (__atomic_sub_fetch(&d->refs, 1, __ATOMIC_ACQ_REL) == 0) free(d);
  m_pchData = EmptyChars();
}

CString::CString() : m_pchData(EmptyChars()) {}

CString::CString(const CString& other) : m_pchData(other.m_pchData) {
  Data* d = Header();
  // Relaxed order is enough here: `other` already holds a reference, so the block cannot vanish
  // meanwhile.
  if (d->refs >= 0) __atomic_add_fetch(&d->refs, 1, __ATOMIC_RELAXED);
}

// Takes over the reference of `other` without touching the count, and leaves `other` empty.
CString::CString(CString&& other) noexcept : m_pchData(other.m_pchData) {
  other.m_pchData = EmptyChars();
}

CString::CString(const char* psz) : m_pchData(EmptyChars()) { AssignCopy(psz, StrLen(psz)); }

// The length is explicit, so NUL bytes inside the range are kept. A null pointer or a negative
// length gives an empty string.
CString::CString(const char* pch, int nLength) : m_pchData(EmptyChars()) {
  AssignCopy(pch, pch == nullptr || nLength < 0 ? 0 : nLength);
}

CString::CString(char ch, int nRepeat) : m_pchData(EmptyChars()) {
  if (nRepeat <= 0) return;
  Data* d = Allocate(nRepeat);
  memset(d->chars(), static_cast<unsigned char>(ch), static_cast<size_t>(nRepeat));
  d->chars()[nRepeat] = '\0';
  d->length = nRepeat;
  m_pchData = d->chars();
}

CString::~CString() { Release(); }

CString& CString::operator=(const CString& other) {
  // Equal pointers mean self-assignment or strings that already share a block; either way there is
  // nothing to do.
  if (m_pchData != other.m_pchData) {
    Data* d = other.Header();
    if (d->refs >= 0) __atomic_add_fetch(&d->refs, 1, __ATOMIC_RELAXED);
    Release();
    m_pchData = other.m_pchData;
  }
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    // Also right when both strings share one block: the count drops from 2 to 1 and the remaining
    // reference is the one taken over.
    Release();
    m_pchData = other.m_pchData;
    other.m_pchData = EmptyChars();
  }
  return *this;
}

CString& CString::operator=(const char* psz) {
  AssignCopy(psz, StrLen(psz));
  return *this;
}

CString& CString::operator=(char ch) {
  AssignCopy(&ch, 1);
  return *this;
}

void CString::AssignCopy(const char* pch, int nLength) {
  if (nLength == 0) {
    Release();
    return;
  }
  // `pch` may point into our own characters: build the new string first.
  Data* d = Allocate(nLength);
  memcpy(d->chars(), pch, static_cast<size_t>(nLength));
  d->chars()[nLength] = '\0';
  d->length = nLength;
  Release();
  m_pchData = d->chars();
}

// Makes the characters this string's own, with room for nCapacity bytes, before anything writes to
// them. Every pointer into the old characters may be invalid afterwards. Callers that change the
// length set it themselves.
void CString::PrepareWrite(int nCapacity) {
  Data* d = Header();
  if (d->refs == 1 && d->capacity >= nCapacity) return;
  int cap = nCapacity;
  // A string at capacity 16 that needs 17 gets 16 + 8 + 16 = 40. The shared empty string gets just
  // what was asked for, as there is no sign yet of repeated appending.
  if (d->refs == 1 || d->length > 0) {
    // Grow geometrically so that appending byte by byte stays linear.
    long long grown = static_cast<long long>(d->capacity) + d->capacity / 2 + 16;
    if (grown > cap && grown < INT_MAX - 64) cap = static_cast<int>(grown);
  }
  Data* n = Allocate(cap);
  // A capacity below the length cuts the text.
  int keep = d->length < nCapacity ? d->length : nCapacity;
  memcpy(n->chars(), d->chars(), static_cast<size_t>(keep));
  n->chars()[keep] = '\0';
  n->length = keep;
  Release();
  m_pchData = n->chars();
}

void CString::Empty() { Release(); }

void CString::SetAt(int nIndex, char ch) {
  if (nIndex < 0 || nIndex >= GetLength()) AfxThrowInvalidArgException();
  // Asks for no extra room; the call is there to part from other strings that share the
  // characters.
  PrepareWrite(GetLength());
  m_pchData[nIndex] = ch;
}

int CString::Compare(const char* psz) const { return strcmp(m_pchData, psz ? psz : ""); }

int CString::CompareNoCase(const char* psz) const {
  return strcasecmp(m_pchData, psz ? psz : "");
}

namespace {

// Where a scan for character boundaries may begin so that the boundaries it finds at
// `from` and after are the true ones. Double-byte characters are only known from the start
// of the string, as _mbschr finds them. A UTF-8 scan is in step again after at most three
// bytes: begun inside a sequence it takes the sequence's continuation bytes one by one, and
// no character is longer than four bytes.
int ScanStart(const tarvel::CharRule& rule, int from) {
  // A UTF-8 search from 10 begins at 7, one from 2 begins at 0. The callers ignore matches before
  // `from`.
  return rule.utf8 ? (from > 3 ? from - 3 : 0) : 0;
}

}  // namespace

// Every search ends at the first NUL, under every code page, as Windows' searches do (they
// are strchr and strstr at heart): a line with a NUL in front of a marker reads the same
// whatever the code page.
int CString::Find(char ch, int nStart) const {
  int len = GetLength();
  if (nStart < 0) nStart = 0;
  if (nStart >= len || ch == '\0') return -1;
  const unsigned char target = static_cast<unsigned char>(ch);
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  // A byte below 0x80 is never inside a UTF-8 character.
  if (!rule.multiByte || (rule.utf8 && target < 0x80)) {
    // Here a byte search is exact, since no longer character can contain the target byte.
    const char* hit = strchr(m_pchData + nStart, ch);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
  }
  const auto* d = reinterpret_cast<const unsigned char*>(m_pchData);
  for (int i = ScanStart(rule, nStart); i < len;) {
    unsigned char c = d[i];
    // A NUL before nStart does not end the scan, which agrees with the strchr branch, where the
    // bytes before nStart are not looked at.
    if (c == 0 && i >= nStart) return -1;
    int step = tarvel::CharLength(rule, d + i, static_cast<size_t>(len - i));
    // The step must be 1, or the first byte of a longer character would match. Trail bytes are
    // stepped over: in Shift-JIS 0x95 0x5C is one character, and a search for a backslash (0x5C)
    // passes it by.
    if (i >= nStart && step == 1 && c == target) return i;
    i += step;
  }
  return -1;
}

int CString::Find(const char* pszSub, int nStart) const {
  int len = GetLength();
  if (nStart < 0) nStart = 0;
  // Unlike the search for one character, nStart equal to the length is let through, so that an
  // empty or null pszSub is found there.
  if (nStart > len) return -1;
  int subLen = StrLen(pszSub);
  if (subLen == 0) return nStart;
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  // Looking at the first byte is enough: when it is ASCII, a match can only begin at a character
  // boundary.
  if (!rule.multiByte || (rule.utf8 && static_cast<unsigned char>(pszSub[0]) < 0x80)) {
    const char* hit = strstr(m_pchData + nStart, pszSub);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
  }
  const auto* d = reinterpret_cast<const unsigned char*>(m_pchData);
  // The bound keeps memcmp within the string. Stepping by whole characters rejects a match that
  // would begin at a trail byte.
  for (int i = ScanStart(rule, nStart); i + subLen <= len;) {
    if (d[i] == 0 && i >= nStart) return -1;
    if (i >= nStart && memcmp(m_pchData + i, pszSub, static_cast<size_t>(subLen)) == 0) return i;
    i += tarvel::CharLength(rule, d + i, static_cast<size_t>(len - i));
  }
  return -1;
}

// Double-byte boundaries cannot be found from the end, so the scan runs forwards and remembers the
// last match.
int CString::ReverseFind(char ch) const {
  int len = GetLength();
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  const auto* d = reinterpret_cast<const unsigned char*>(m_pchData);
  if (!rule.multiByte || (rule.utf8 && static_cast<unsigned char>(ch) < 0x80)) {
    const char* hit = strrchr(m_pchData, ch);
    return hit && ch != '\0' ? static_cast<int>(hit - m_pchData) : -1;
  }
  int found = -1;
  for (int i = 0; i < len && d[i] != 0;) {
    int step = tarvel::CharLength(rule, d + i, static_cast<size_t>(len - i));
    if (step == 1 && d[i] == static_cast<unsigned char>(ch)) found = i;
    i += step;
  }
  return found;
}

int CString::FindOneOf(const char* pszCharSet) const {
  if (pszCharSet == nullptr) return -1;
  // strcspn counts the bytes before the first one in the set; a count equal to the length means
  // that none was found.
  size_t n = strcspn(m_pchData, pszCharSet);
  return static_cast<int>(n) < GetLength() ? static_cast<int>(n) : -1;
}

CString CString::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  // The whole string is returned as a shared copy, with no new characters.
  if (nCount >= GetLength()) return *this;
  return CString(m_pchData, nCount);
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, INT_MAX); }

CString CString::Mid(int nFirst, int nCount) const {
  int len = GetLength();
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  // nFirst is limited before nCount is measured against the rest: Mid(3, 10) of "abcde" becomes 2
  // bytes from 3, "de".
  if (nFirst > len) nFirst = len;
  if (nCount > len - nFirst) nCount = len - nFirst;
  if (nFirst == 0 && nCount == len) return *this;
  return CString(m_pchData + nFirst, nCount);
}

CString CString::Right(int nCount) const {
  int len = GetLength();
  if (nCount < 0) nCount = 0;
  if (nCount >= len) return *this;
  return CString(m_pchData + len - nCount, nCount);
}

// Out-of-range arguments are cut to the string instead of throwing; the result is the new length.
int CString::Delete(int nIndex, int nCount) {
  int len = GetLength();
  if (nIndex < 0) nIndex = 0;
  if (nCount <= 0 || nIndex >= len) return len;
  if (nCount > len - nIndex) nCount = len - nIndex;
  PrepareWrite(len);
  // The extra byte is the NUL: Delete(1, 2) on "abcdef" moves 6 - 1 - 2 + 1 = 4 bytes, "def" with
  // its end.
  memmove(m_pchData + nIndex, m_pchData + nIndex + nCount,
          static_cast<size_t>(len - nIndex - nCount + 1));
  Header()->length = len - nCount;
  return len - nCount;
}

int CString::Insert(int nIndex, char ch) { return Insert(nIndex, CString(ch, 1)); }

int CString::Insert(int nIndex, const char* psz) {
  int len = GetLength();
  int add = StrLen(psz);
  if (nIndex < 0) nIndex = 0;
  if (nIndex > len) nIndex = len;
  if (add == 0) return len;
  CString keep(psz);  // `psz` may point into our own characters
  PrepareWrite(len + add);
  // The tail moves first, with its NUL, to open the gap that the new text then fills.
  memmove(m_pchData + nIndex + add, m_pchData + nIndex, static_cast<size_t>(len - nIndex + 1));
  memcpy(m_pchData + nIndex, keep.m_pchData, static_cast<size_t>(add));
  Header()->length = len + add;
  return len + add;
}

// Changes the case of the ASCII letters `first`..`last` of single-byte characters by
// `delta`; the other bytes of longer characters are left alone.
static void ChangeCase(char* p, int len, char first, char last, int delta) {
  const tarvel::CharRule& rule = tarvel::CurrentCharRule();
  for (int i = 0; i < len;) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    int step = tarvel::CharLength(rule, p + i, static_cast<size_t>(len - i));
    // A step above 1 protects trail bytes that happen to have the value of a letter.
    if (step == 1 && c >= first && c <= last) p[i] = static_cast<char>(c + delta);
    i += step;
  }
}

CString& CString::MakeLower() {
  // Returning here spares the empty string an allocation.
  if (IsEmpty()) return *this;
  PrepareWrite(GetLength());
  ChangeCase(m_pchData, GetLength(), 'A', 'Z', 'a' - 'A');
  return *this;
}

CString& CString::MakeUpper() {
  if (IsEmpty()) return *this;
  PrepareWrite(GetLength());
  ChangeCase(m_pchData, GetLength(), 'a', 'z', 'A' - 'a');
  return *this;
}

CString& CString::TrimRight() {
  int end = GetLength();
  while (end > 0 && IsSpace(static_cast<unsigned char>(m_pchData[end - 1]))) --end;
  // Left makes a new block, so other sharers keep their text; capacity reserved in the old block
  // is not carried over.
  if (end != GetLength()) *this = Left(end);
  return *this;
}

CString& CString::TrimLeft() {
  int start = 0;
  while (start < GetLength() && IsSpace(static_cast<unsigned char>(m_pchData[start]))) ++start;
  if (start > 0) *this = Mid(start);
  return *this;
}

// strchr also finds the NUL that ends pszTargets, so NUL bytes at the end of the string are
// removed as well.
CString& CString::TrimRight(const char* pszTargets) {
  if (pszTargets == nullptr || *pszTargets == '\0') return *this;
  int end = GetLength();
  while (end > 0 && strchr(pszTargets, m_pchData[end - 1]) != nullptr) --end;
  if (end != GetLength()) *this = Left(end);
  return *this;
}

CString& CString::TrimLeft(const char* pszTargets) {
  if (pszTargets == nullptr || *pszTargets == '\0') return *this;
  int start = 0;
  while (start < GetLength() && strchr(pszTargets, m_pchData[start]) != nullptr) ++start;
  if (start > 0) *this = Mid(start);
  return *this;
}

void CString::Append(const char* pch, int nLength) {
  if (pch == nullptr || nLength <= 0) return;
  int len = GetLength();
  // Tested by subtraction, so that len + nLength below cannot overflow.
  if (nLength > INT_MAX - 64 - len) AfxThrowMemoryException();
  // A first append to the shared empty string allocates the exact size; later ones go through the
  // growth in PrepareWrite.
  if (len == 0 && Header()->refs < 0) {
    AssignCopy(pch, nLength);
    return;
  }
  // `pch` may point into our own characters, which PrepareWrite may move.
  const char* base = m_pchData;
  bool inside = pch >= base && pch < base + len;
  ptrdiff_t offset = pch - base;
  PrepareWrite(len + nLength);
  // PrepareWrite has copied the old text to the same offsets, so the source is found again there.
  // Appending "abc" to itself reads offset 0 of the new block.
  if (inside) pch = m_pchData + offset;
  memmove(m_pchData + len, pch, static_cast<size_t>(nLength));
  m_pchData[len + nLength] = '\0';
  Header()->length = len + nLength;
}

CString& CString::operator+=(const CString& other) {
  // An empty string shares the other's characters, unless it holds room of its own for
  // them: a reservation made for appending survives the first append.
  if (IsEmpty() && (Header()->refs != 1 || Header()->capacity < other.GetLength()))
    return *this = other;
  Append(other.m_pchData, other.GetLength());
  return *this;
}

CString& CString::operator+=(const char* psz) {
  Append(psz, StrLen(psz));
  return *this;
}

CString& CString::operator+=(char ch) {
  Append(&ch, 1);
  return *this;
}

// The text is built in a separate string because the arguments may point into this one, as in
// s.Format("%s!", s.GetString()). A null format leaves the string empty.
void CString::FormatV(const char* pszFormat, va_list args) {
  CString result;
  result.AppendFormatV(pszFormat, args);
  *this = static_cast<CString&&>(result);
}

void CString::AppendFormatV(const char* pszFormat, va_list args) {
  if (pszFormat == nullptr) return;
  char small[256];
  va_list copy;
  // vsnprintf uses up its argument list, and a long result needs a second pass over `args`.
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, pszFormat, copy);
  va_end(copy);
  if (n < 0) AfxThrowInvalidArgException();
  // Up to 255 bytes fit beside the NUL; from 256 on the text is formatted again, straight into the
  // string.
  if (n < static_cast<int>(sizeof small)) {
    Append(small, n);
    return;
  }
  int len = GetLength();
  PrepareWrite(len + n);
  vsnprintf(m_pchData + len, static_cast<size_t>(n) + 1, pszFormat, args);
  Header()->length = len + n;
}

void CString::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

// The block returned is owned by this string alone, even for an empty one, so the caller may write
// up to the capacity. The length stays as it was until ReleaseBuffer sets it.
char* CString::GetBuffer(int nMinBufLength) {
  if (nMinBufLength < GetLength()) nMinBufLength = GetLength();
  Data* d = Header();
  if (d->refs != 1 || d->capacity < nMinBufLength) {
    Data* n = Allocate(nMinBufLength);
    memcpy(n->chars(), d->chars(), static_cast<size_t>(d->length) + 1);
    n->length = d->length;
    Release();
    m_pchData = n->chars();
  }
  return m_pchData;
}

// Bytes between the old length and the new one are not initialised; the caller has to fill them.
char* CString::GetBufferSetLength(int nNewLength) {
  if (nNewLength < 0) nNewLength = 0;
  char* p = GetBuffer(nNewLength);
  if (Header()->refs >= 0) {
    p[nNewLength] = '\0';
    Header()->length = nNewLength;
  }
  return p;
}

void CString::ReleaseBuffer(int nNewLength) {
  Data* d = Header();
  if (d->refs < 0) return;  // the empty string was never handed out for writing
  // A negative length means up to the first NUL. The search is bounded by the capacity in case the
  // caller wrote none.
  if (nNewLength < 0) nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(d->capacity)));
  if (nNewLength > d->capacity) nNewLength = d->capacity;
  m_pchData[nNewLength] = '\0';
  d->length = nNewLength;
}

// Reserves room without changing the text. A request below the current length is raised to it, so
// nothing is cut.
void CString::Preallocate(int nLength) {
  if (nLength > Header()->capacity || Header()->refs != 1) {
    int len = GetLength();
    if (nLength < len) nLength = len;
    Data* d = Header();
    Data* n = Allocate(nLength);
    memcpy(n->chars(), d->chars(), static_cast<size_t>(len) + 1);
    n->length = len;
    Release();
    m_pchData = n->chars();
  }
}

CString operator+(const CString& a, const CString& b) {
  CString r;
  // With the room reserved, both appends write into this one block without allocating again.
  r.Preallocate(a.GetLength() + b.GetLength());
  r.Append(a.m_pchData, a.GetLength());
  r.Append(b.m_pchData, b.GetLength());
  return r;
}

CString operator+(const CString& a, const char* b) { return a + CString(b); }
CString operator+(const char* a, const CString& b) { return CString(a) + b; }
CString operator+(const CString& a, char b) { return a + CString(b, 1); }

// Compares lengths and all bytes, including those after a NUL. The forms with a char pointer stop
// at the first NUL: the four bytes "ab", NUL, "c" equal the literal "ab" but not CString("ab").
bool operator==(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() &&
         memcmp(a.GetString(), b.GetString(), static_cast<size_t>(a.GetLength())) == 0;
}
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

// Gives the memory of the first nCount bytes back to the system while length and addresses stay
// the same. Those bytes may read as zeros afterwards, so the caller must be done with them; the
// result is the number of bytes released.
size_t tarvel::ReleaseConsumed(CString& s, int nCount) {
  CString::Data* d = s.Header();
  // A shared block is left alone, as the other strings still need its text.
  if (d->refs != 1 || nCount <= 0) return 0;
  if (nCount > d->length) nCount = d->length;
  static const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(s.m_pchData);
  // Rounds inwards to whole pages. With 4096-byte pages, a base of 0x1010 and 10000 bytes, the
  // range is 0x2000 to 0x3000 and one page goes; the bytes from nCount on are never touched.
  const uintptr_t begin = (base + kPage - 1) & ~(kPage - 1);
  const uintptr_t end = (base + static_cast<uintptr_t>(nCount)) & ~(kPage - 1);
  if (end <= begin) return 0;
  // The pages stay mapped and read as zeros; the allocator's own data lies outside them.
  if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) return 0;
  return end - begin;
}
