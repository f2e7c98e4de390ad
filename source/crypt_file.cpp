// The keystream cipher, the marker, and MX_CCryptFile's opens, reads and writes.
#include "source/crypt_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "workbench/source_key.h"

char g_expectedPassword[kCryptKeySize] = {};
int g_bDefaultKeyPending = 1;

namespace {

// Below this length the per-byte rule is quicker than finding the cycle.
constexpr int kFastMinLength = 1024;
// The cycle is XORed in blocks of this many bytes (a multiple of 64).
constexpr int kBlock = 4096;
// From this length on, a copy (not in place) is written past the cache.
constexpr int kStreamingMinLength = 1 << 20;

// One step of the keystream. The sum wraps modulo 256 and is read as a signed byte; C++'s
// % truncates toward zero, so the remainder has the sign of the sum, also for a negative
// modulus. The operands are ints, so -128 % -1 is simply 0.
inline int8_t NextState(int8_t state, int8_t step, int8_t modulus) {
  int8_t sum = static_cast<int8_t>(static_cast<uint8_t>(state + step));
  return static_cast<int8_t>(sum % modulus);
}

typedef unsigned char V16 __attribute__((vector_size(16)));

// out[i] = in[i] ^ pat[i] for n bytes; in and out may be the same buffer.
inline void XorBytes(const char* in, char* out, const unsigned char* pat, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    V16 a[4], p[4];
    memcpy(a, in + i, 64);
    memcpy(p, pat + i, 64);
    a[0] ^= p[0];
    a[1] ^= p[1];
    a[2] ^= p[2];
    a[3] ^= p[3];
    memcpy(out + i, a, 64);
  }
  for (; i < n; ++i) out[i] = static_cast<char>(in[i] ^ static_cast<char>(pat[i]));
}

#if defined(__SSE2__)
// As XorBytes, with stores that bypass the cache: for buffers far larger than the cache, a
// normal store would first read every destination line (a third stream beside the two that
// memcpy has).
void XorBytesStreaming(const char* in, char* out, const unsigned char* pat, size_t n) {
  size_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i)
    out[i] = static_cast<char>(in[i] ^ static_cast<char>(pat[i]));
  for (; i + 64 <= n; i += 64) {
    for (size_t k = 0; k < 64; k += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + k));
      __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pat + i + k));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + k), _mm_xor_si128(a, p));
    }
  }
  for (; i < n; ++i) out[i] = static_cast<char>(in[i] ^ static_cast<char>(pat[i]));
}
#endif

void CopyPassword(const char* pszPassword, char* key) {
  size_t n = strnlen(pszPassword, kCryptKeySize);
  memcpy(key, pszPassword, n);
}

}  // namespace

void GetDefaultCryptParams(char* pchStart, char* pchStep, char* pchModulus) {
  if (pchStart) *pchStart = kCryptDefaultStart;
  if (pchStep) *pchStep = kCryptDefaultStep;
  if (pchModulus) *pchModulus = kCryptDefaultModulus;
}

void CryptBuffer(const char* pIn, char* pOut, int nLen, char* pchState, char chStep,
                 char chModulus) {
  if (pIn == nullptr || pOut == nullptr || pchState == nullptr || nLen <= 0 || chModulus == 0)
    return;
  const int8_t step = static_cast<int8_t>(chStep);
  const int8_t modulus = static_cast<int8_t>(chModulus);
  int8_t state = static_cast<int8_t>(*pchState);
  if (nLen < kFastMinLength) {
    for (int i = 0; i < nLen; ++i) {
      state = NextState(state, step, modulus);
      pOut[i] = static_cast<char>(pIn[i] ^ state);
    }
    *pchState = static_cast<char>(state);
    return;
  }

  // Walk the states until one repeats: states[0, lead) is the lead-in, states[lead, count)
  // the cycle that repeats for ever after.
  unsigned char states[256];
  int16_t seenAt[256];
  for (int16_t& s : seenAt) s = -1;
  int count = 0;
  int8_t s = state;
  for (;;) {
    s = NextState(s, step, modulus);
    uint8_t u = static_cast<uint8_t>(s);
    if (seenAt[u] >= 0) break;
    seenAt[u] = static_cast<int16_t>(count);
    states[count++] = u;
  }
  const int lead = seenAt[static_cast<uint8_t>(s)];
  const int cycle = count - lead;

  const size_t len = static_cast<size_t>(nLen);
  size_t i = 0;
  for (; i < len && i < static_cast<size_t>(lead); ++i)
    pOut[i] = static_cast<char>(pIn[i] ^ static_cast<char>(states[i]));
  if (i == len) {
    *pchState = static_cast<char>(states[len - 1]);
    return;
  }

  // The cycle repeated over kBlock + cycle bytes: block j starts at phase j * kBlock % cycle.
  alignas(64) unsigned char pattern[kBlock + 256];
  // One cycle, then doubled: the filled part is always whole cycles long, so copying it on
  // keeps the phase (a division per byte would cost more than the XOR of a block).
  memcpy(pattern, states + lead, static_cast<size_t>(cycle));
  for (int filled = cycle; filled < kBlock + cycle;) {
    const int n = filled < kBlock + cycle - filled ? filled : kBlock + cycle - filled;
    memcpy(pattern + filled, pattern, static_cast<size_t>(n));
    filled += n;
  }
  const size_t cycleBytes = len - i;
  const int phaseStep = kBlock % cycle;
  int phase = 0;
  bool streaming = false;
#if defined(__SSE2__)
  streaming = pIn != pOut && nLen >= kStreamingMinLength;
#endif
  while (len - i >= static_cast<size_t>(kBlock)) {
#if defined(__SSE2__)
    if (streaming)
      XorBytesStreaming(pIn + i, pOut + i, pattern + phase, kBlock);
    else
#endif
      XorBytes(pIn + i, pOut + i, pattern + phase, kBlock);
    i += kBlock;
    phase += phaseStep;
    if (phase >= cycle) phase -= cycle;
  }
  XorBytes(pIn + i, pOut + i, pattern + phase, len - i);
#if defined(__SSE2__)
  if (streaming) _mm_sfence();  // the streamed stores are seen before anything after
#endif
  *pchState = static_cast<char>(states[lead + (cycleBytes - 1) % static_cast<size_t>(cycle)]);
}

void CryptWithDefaults(const char* pIn, char* pOut, int nLen) {
  char state = kCryptDefaultStart;
  CryptBuffer(pIn, pOut, nLen, &state, kCryptDefaultStep, kCryptDefaultModulus);
}

int IsProtectedMarker(BYTE by) { return (by & 0x80) ? 1 : 0; }

BYTE tarvel::MarkerForSeed(uint32_t seed) {
  uint32_t state = seed;
  auto rand = [&state]() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  rand();
  int r = rand();
  float f = static_cast<float>(r / 32767.0);
  int value = static_cast<int>(f * 127.0f + 128.0f);
  return static_cast<BYTE>(value & 0xFF);
}

BYTE MakeMarker() { return tarvel::MarkerForSeed(static_cast<uint32_t>(time(nullptr))); }

// ---------------------------------------------------------------------------------------
// MX_CCryptFile

MX_CCryptFile::MX_CCryptFile()
    : m_chState(0),
      m_chStartSaved(0),
      m_bHasKey(FALSE),
      m_bProtected(FALSE),
      m_bTextMode(FALSE),
      m_tables() {
  GetDefaultCryptParams(&m_chStart, &m_chStep, &m_chModulus);
}

MX_CCryptFile::~MX_CCryptFile() = default;

void MX_CCryptFile::CryptWithDefaults(const char* pIn, char* pOut, int nLen) {
  ::CryptWithDefaults(pIn, pOut, nLen);
}
BYTE MX_CCryptFile::MakeMarker() { return ::MakeMarker(); }
int MX_CCryptFile::IsProtectedMarker(BYTE by) { return ::IsProtectedMarker(by); }

void MX_CCryptFile::ApplyKeyBytes(const char* pKey) {
  if (pKey == nullptr) return;
  // The body keystream is the defaults with the key's bytes in their place. Starting from
  // the defaults (not from what an earlier open of this object left) keeps a reused object
  // from deciphering with another file's parameters.
  GetDefaultCryptParams(&m_chStart, &m_chStep, &m_chModulus);
  if (pKey[2] != 0) m_chStart = pKey[2];
  if (pKey[5] != 0) m_chStep = pKey[5];
  if (pKey[7] != 0) m_chModulus = pKey[7];
  m_chState = m_chStart;
  m_chStartSaved = m_chStart;
}

BOOL MX_CCryptFile::CheckPassword(const char* pBlock) {
  return memcmp(pBlock, g_expectedPassword, kCryptKeySize) == 0 ? TRUE : FALSE;
}

void MX_CCryptFile::CryptBytes(const char* pIn, char* pOut, int nLen) {
  CryptBuffer(pIn, pOut, nLen, &m_chState, m_chStep, m_chModulus);
}

void MX_CCryptFile::BuildCycle(unsigned char state) {
  StreamTables& t = m_tables;
  // Walk until a state repeats: that state is on the cycle.
  bool seen[256] = {};
  unsigned char s = state;
  while (!seen[s]) {
    seen[s] = true;
    s = t.next[s];
  }
  for (int16_t& i : t.cycleIndex) i = -1;
  int length = 0;
  unsigned char c = s;
  do {
    t.cycleIndex[c] = static_cast<int16_t>(length);
    t.ring[length++] = c;
    c = t.next[c];
  } while (c != s);
  t.cycleLength = length;
  for (int i = length; i < static_cast<int>(sizeof t.ring); ++i) t.ring[i] = t.ring[i - length];
}

const MX_CCryptFile::StreamTables& MX_CCryptFile::Tables(unsigned char state, bool withCycle) {
  StreamTables& t = m_tables;
  if (t.modulus == 0 || t.modulus != m_chModulus || t.step != m_chStep) {
    for (int s = 0; s < 256; ++s)
      t.next[s] = static_cast<unsigned char>(NextState(
          static_cast<int8_t>(s), static_cast<int8_t>(m_chStep), static_cast<int8_t>(m_chModulus)));
    t.step = m_chStep;
    t.modulus = m_chModulus;
    BuildCycle(state);
    return t;
  }
  if (!withCycle || t.cycleIndex[state] >= 0) return t;
  // In a lead-in, or on another cycle of the same parameters: a lead-in reaches its cycle
  // within 255 steps.
  unsigned char s = state;
  for (int k = 0; k < 256; ++k) {
    if (t.cycleIndex[s] >= 0) return t;
    s = t.next[s];
  }
  BuildCycle(state);
  return t;
}

BOOL MX_CCryptFile::ReadHeader(BOOL bAcceptPlain, BOOL bHasKey) {
  BYTE marker;
  if (CFile::Read(&marker, 1) != 1) return FALSE;
  if (IsProtectedMarker(marker)) {
    m_bProtected = TRUE;
    char block[kCryptKeySize];
    char key[kCryptKeySize];
    if (CFile::Read(block, kCryptKeySize) != static_cast<UINT>(kCryptKeySize)) return FALSE;
    CryptWithDefaults(block, key, kCryptKeySize);
    if (!CheckPassword(key)) return FALSE;
    // The parameters come from the password stored in the file, just found equal to the key.
    ApplyKeyBytes(key);
    return TRUE;
  }
  m_bProtected = FALSE;
  if (bAcceptPlain || !bHasKey) {
    CFile::Seek(0, CFile::begin);
    return TRUE;
  }
  return FALSE;  // a plain file is refused while a key is in force
}

BOOL MX_CCryptFile::OpenWithKey(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                                const char* pszPassword, char* key) {
  m_bHasKey = FALSE;
  if (pszPassword != nullptr) {
    if (*pszPassword != '\0') {
      CopyPassword(pszPassword, key);
      m_bHasKey = TRUE;
    }
    // An empty password is no key, and the default-key provider is not asked.
  } else {
    m_bHasKey = GetDefaultSourceKey(key) != 0 ? TRUE : FALSE;
  }
  memcpy(g_expectedPassword, key, kCryptKeySize);
  m_bTextMode = (nOpenFlags & CFile::typeBinary) ? FALSE : TRUE;
  return CFile::Open(lpszFileName, (nOpenFlags & ~CFile::typeText) | CFile::typeBinary, pError);
}

BOOL MX_CCryptFile::OpenProtected(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                                  const char* pszPassword, BOOL bAcceptPlain) {
  char key[kCryptKeySize] = {};
  char block[kCryptKeySize] = {};
  BOOL result = OpenWithKey(lpszFileName, nOpenFlags, pError, pszPassword, key);
  if (!result) return result;

  if (!(nOpenFlags & CFile::modeWrite)) {
    result = ReadHeader(bAcceptPlain, m_bHasKey);
  } else if (m_bHasKey) {
    m_bProtected = TRUE;
    ApplyKeyBytes(key);
    ::CryptWithDefaults(key, block, kCryptKeySize);
    BYTE marker = ::MakeMarker();
    CFile::Write(&marker, 1);
    CFile::Write(block, kCryptKeySize);
  } else {
    m_bProtected = FALSE;  // written plain, without a header
  }
  if (!result) Abort();
  return result;
}

BOOL MX_CCryptFile::ProbeProtected(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                                   const char* pszPassword, BOOL bAcceptPlain) {
  char key[kCryptKeySize] = {};
  BOOL result = OpenWithKey(lpszFileName, nOpenFlags, pError, pszPassword, key);
  memset(key, 0, sizeof key);
  if (!result) return result;
  if (!(nOpenFlags & CFile::modeWrite)) {
    BYTE marker;
    // Closed again even when the read throws.
    try {
      result = CFile::Read(&marker, 1) == 1 ? TRUE : FALSE;
    } catch (CException*) {
      Abort();
      throw;
    }
    if (result) {
      m_bProtected = IsProtectedMarker(marker) ? TRUE : FALSE;
      if (!m_bProtected) result = (bAcceptPlain || !m_bHasKey) ? TRUE : FALSE;
    }
  }
  Abort();
  return result;
}

BOOL MX_CCryptFile::OpenWithDefaultKey(LPCTSTR lpszFileName, CFileException* pError) {
  if (g_bDefaultKeyPending == 1) {
    BOOL result = OpenProtected(lpszFileName, CFile::modeRead, pError, nullptr, FALSE);
    if (result == 1) g_bDefaultKeyPending = 0;
    return result;
  }
  // The default key has been taken once already; g_expectedPassword is checked as it is.
  BOOL result = CFile::Open(lpszFileName, CFile::modeRead | CFile::typeBinary, pError);
  if (!result) return result;
  // On failure the file stays open here; Close or the destructor closes it.
  return ReadHeader(FALSE, m_bHasKey);
}

BOOL MX_CCryptFile::CreateProtected(const char* pszKeyName, LPCTSTR lpszFileName,
                                    CFileException* pError, const char* pszPassword) {
  char key[kCryptKeySize] = {};
  char block[kCryptKeySize];
  if (pszPassword != nullptr) {
    if (*pszPassword == '\0') return FALSE;
    CopyPassword(pszPassword, key);
  } else if (!GetNamedSourceKey(pszKeyName ? pszKeyName : "", key)) {
    return FALSE;
  }
  BOOL result =
      CFile::Open(lpszFileName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, pError);
  if (!result) return result;
  m_bHasKey = TRUE;
  m_bProtected = TRUE;
  ApplyKeyBytes(key);
  ::CryptWithDefaults(key, block, kCryptKeySize);
  BYTE marker = ::MakeMarker();
  CFile::Write(&marker, 1);
  CFile::Write(block, kCryptKeySize);
  return TRUE;
}

UINT MX_CCryptFile::Read(void* lpBuf, UINT nCount) {
  UINT got = CFile::Read(lpBuf, nCount);
  if (m_bProtected) {
    char* p = static_cast<char*>(lpBuf);
    for (UINT done = 0; done < got;) {
      UINT n = got - done;
      if (n > 0x40000000u) n = 0x40000000u;
      CryptBytes(p + done, p + done, static_cast<int>(n));
      done += n;
    }
  }
  return got;
}

void MX_CCryptFile::Write(const void* lpBuf, UINT nCount) {
  if (lpBuf == nullptr || nCount == 0) return;
  // Enciphered according to the file's format rather than to m_bHasKey alone: a plain file
  // opened with a key (bAcceptPlain) must not get enciphered bytes, nor a protected file
  // plain ones.
  if (!m_bProtected) {
    CFile::Write(lpBuf, nCount);
    return;
  }
  const char* in = static_cast<const char*>(lpBuf);
  // Large enough that finding the keystream's cycle, once per piece, costs little beside
  // the XOR of the piece (a whole-file copy writes 51200 bytes at a time).
  char chunk[65536];
  while (nCount > 0) {
    UINT n = nCount < sizeof chunk ? nCount : static_cast<UINT>(sizeof chunk);
    CryptBytes(in, chunk, static_cast<int>(n));
    CFile::Write(chunk, n);
    in += n;
    nCount -= n;
  }
}

namespace {

// Appends `n` bytes to `rString`, without CR bytes when `dropCr`.
void AppendLinePart(CString& rString, const char* p, size_t n, bool dropCr) {
  if (!dropCr) {
    if (n > 0) rString.Append(p, static_cast<int>(n));
    return;
  }
  const char* stop = p + n;
  while (p < stop) {
    const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(stop - p)));
    const char* runEnd = cr ? cr : stop;
    if (runEnd > p) rString.Append(p, static_cast<int>(runEnd - p));
    p = cr ? cr + 1 : stop;
  }
}

}  // namespace

BOOL MX_CCryptFile::ReadString(CString& rString) {
  rString.Empty();
  const bool decipher = m_bProtected && m_chModulus != 0;
  const bool dropCr = m_bTextMode != 0;
  for (;;) {
    // Work on the bytes the base class has buffered, as if read one at a time.
    const char* data;
    UINT avail = PeekBuffered(&data);
    if (avail == 0) return rString.IsEmpty() ? FALSE : TRUE;
    UINT used = 0;
    bool endOfLine = false;
    if (!decipher) {
      const char* lf = static_cast<const char*>(memchr(data, '\n', avail));
      UINT n = lf ? static_cast<UINT>(lf - data) : avail;
      endOfLine = lf != nullptr;
      used = n + (endOfLine ? 1 : 0);
      AppendLinePart(rString, data, n, dropCr);
    } else {
      unsigned char state = static_cast<unsigned char>(m_chState);
      const StreamTables& t = Tables(state, true);
      // A lead-in, byte by byte.
      while (used < avail && t.cycleIndex[state] < 0) {
        state = t.next[state];
        char c = static_cast<char>(data[used++] ^ static_cast<char>(state));
        if (c == '\n') {
          endOfLine = true;
          break;
        }
        if (c != '\r' || !dropCr) rString.Append(&c, 1);
      }
      // On the cycle the keystream is a slice of the ring: decipher 64 bytes at a time and
      // look for the LF in them.
      while (!endOfLine && used < avail) {
        int index = t.cycleIndex[state];
        UINT n = avail - used < 64 ? avail - used : 64;
        const unsigned char* keys = t.ring + index + 1;
        char plain[64];
        XorBytes(data + used, plain, keys, n);
        const char* lf = static_cast<const char*>(memchr(plain, '\n', n));
        UINT take = lf ? static_cast<UINT>(lf - plain) + 1 : n;
        AppendLinePart(rString, plain, lf ? take - 1 : take, dropCr);
        state = keys[take - 1];
        used += take;
        endOfLine = lf != nullptr;
      }
      m_chState = static_cast<char>(state);
    }
    SkipBuffered(used);
    if (endOfLine) return TRUE;
  }
}

void MX_CCryptFile::WriteString(const char* psz) {
  if (psz == nullptr) return;
  const char* run = psz;
  const char* p = psz;
  for (; *p != '\0'; ++p) {
    if (*p == '\n') {
      Write(run, static_cast<UINT>(p - run));
      Write("\r\n", 2);
      run = p + 1;
    } else if (*p == '\r') {
      Write(run, static_cast<UINT>(p - run));
      run = p + 1;
    }
  }
  Write(run, static_cast<UINT>(p - run));
}

UINT MX_CCryptFile::ReadChar(char* pch) {
  char c;
  if (CFile::Read(&c, 1) != 1) return 0;
  if (m_bProtected && m_chModulus != 0) {
    unsigned char state = Tables(static_cast<unsigned char>(m_chState), false)
                              .next[static_cast<unsigned char>(m_chState)];
    m_chState = static_cast<char>(state);
    c = static_cast<char>(c ^ static_cast<char>(state));
  }
  if (pch) *pch = c;
  return 1;
}

DWORD MX_CCryptFile::GetBodyPosition() {
  DWORD pos = static_cast<DWORD>(CFile::GetPosition());
  return m_bProtected ? pos - kCryptHeaderSize : pos;
}

ULONGLONG MX_CCryptFile::SeekToBodyStart() {
  if (m_bProtected) {
    m_chState = m_chStartSaved;
    return CFile::Seek(kCryptHeaderSize, CFile::begin);
  }
  return CFile::Seek(0, CFile::begin);
}

DWORD MX_CCryptFile::SeekBody(LONG lOff, UINT nFrom) {
  if (nFrom != CFile::begin) return 0;
  if (!m_bProtected)
    return static_cast<DWORD>(CFile::Seek(static_cast<LONGLONG>(lOff), CFile::begin));
  // A negative offset fails as it does in a plain file, instead of reading to the end.
  if (lOff < 0) AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  SeekToBodyStart();
  char scratch[4096];
  for (LONG left = lOff; left > 0;) {
    UINT n = left < static_cast<LONG>(sizeof scratch) ? static_cast<UINT>(left)
                                                      : static_cast<UINT>(sizeof scratch);
    UINT got = Read(scratch, n);
    if (got == 0) break;
    left -= static_cast<LONG>(got);
  }
  return static_cast<DWORD>(lOff);
}

void MX_CCryptFile::SetFilePath(LPCTSTR lpszNewName) {
  if (lpszNewName == nullptr) AfxThrowInvalidArgException();
  CFile::SetFilePath(lpszNewName);
}
