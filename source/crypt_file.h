// Protected source files: the keystream cipher, the file header, and MX_CCryptFile, which
// reads and writes plain and protected files alike. The format is described for outside
// readers and writers in docs/protected-format.md.
//
// How it works:
// - A protected file is a marker byte (bit 7 set), a 20-byte password block and the body.
//   The block is the 20-byte key buffer (password, zero-padded, at most 20 bytes kept)
//   enciphered with the default keystream; the body is the text enciphered with the body
//   keystream, whose parameters are the defaults with key bytes 2, 5 and 7 (when non-zero)
//   in place of start, step and modulus.
// - Keystream: a signed 8-bit state; before every byte, state = (int8)(state + step) % modulus
//   (remainder truncated toward zero, the sign of the sum), then out = in ^ state.
// - The state has at most 256 values and its next value depends on the state alone, so a
//   stream is a lead-in followed by a cycle; CryptBuffer precomputes both for long buffers
//   and XORs at memory speed. The result is exactly the per-byte rule's.
// - This keeps casual readers out; it is not encryption: the password is in the file.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/types.h"

/// Size of the key buffer and of the password block.
constexpr int kCryptKeySize = 20;
/// Offset of the first body byte in a protected file (marker + password block).
constexpr int kCryptHeaderSize = 1 + kCryptKeySize;

/// The default keystream parameters: start 49 (0x31), step 90 (0x5A), modulus 127 (0x7F).
/// Fixed for every reader and writer of protected files.
constexpr char kCryptDefaultStart = 0x31;
constexpr char kCryptDefaultStep = 0x5A;
constexpr char kCryptDefaultModulus = 0x7F;

/// The key against which the next password block is checked (20 bytes, zero at load).
/// Set by every MX_CCryptFile::OpenProtected before it opens anything. Module-wide and
/// unlocked: for the host's single user-interface thread.
extern char g_expectedPassword[kCryptKeySize];
/// 1 at load; cleared by the first successful MX_CCryptFile::OpenWithDefaultKey.
extern int g_bDefaultKeyPending;

/// Stores the three default keystream parameters. Null pointers are skipped.
void GetDefaultCryptParams(char* pchStart, char* pchStep, char* pchModulus);

/// Applies the keystream to `nLen` bytes from `pIn` into `pOut`, advancing `*pchState`
/// (kept by the caller between calls, so that a stream may be split into pieces).
/// `pIn` and `pOut` may be the same buffer (but must not overlap otherwise). A null
/// pointer, an `nLen` of 0 or less, or a modulus of 0 (which no key can produce) does
/// nothing. Enciphering and deciphering are the same operation.
void CryptBuffer(const char* pIn, char* pOut, int nLen, char* pchState, char chStep,
                 char chModulus);

/// CryptBuffer with the default step and modulus from a fresh state equal to the default
/// start: each call is a new stream.
void CryptWithDefaults(const char* pIn, char* pOut, int nLen);

/// 1 when bit 7 of `by` is set (a protected file's marker), else 0.
int IsProtectedMarker(BYTE by);

/// A marker byte from 128 to 255, drawn from the MSVC run-time generator seeded with the
/// current time in seconds.
BYTE MakeMarker();

namespace tarvel {

/// The marker MakeMarker makes when the time is `seed`: srand(seed), one rand discarded,
/// r = rand(), (int)((float)(r / 32767.0) * 127 + 128), low byte. The generator is MSVC's:
/// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
BYTE MarkerForSeed(uint32_t seed);

}  // namespace tarvel

/// A file read and written through the protection: plain files pass unchanged, protected
/// files are recognised by their marker, checked against the key and deciphered, so that
/// callers see plain text and plain positions (use the body positions below, not the
/// base class's, in a protected file).
///
/// 1. Construct (the parameters are the defaults).
/// 2. Open with OpenProtected, OpenWithDefaultKey or CreateProtected (1 success, 0 failure).
/// 3. ReadString / ReadChar / Read, or WriteString / Write; GetBodyPosition, SeekBody.
/// 4. Close, or let the destructor close.
///
/// Read errors of the file throw `CFileException*`; this class catches nothing. No key
/// or password is ever put in an exception or a message. Not thread-safe: the opens share
/// g_expectedPassword.
class MX_CCryptFile : public CFile {
 public:
  /// Sets the three parameters to the defaults and every other field to 0.
  MX_CCryptFile();
  /// Closes the file if it is still open (as the base class does).
  ~MX_CCryptFile() override;

  /// Opens `lpszFileName` with the CFile open flags `nOpenFlags` (the file itself is always
  /// opened binary; without typeBinary, ReadString drops CR bytes). Key: `pszPassword`
  /// (its first 20 bytes); an empty password means no key; null means the installation's
  /// default source key (GetDefaultSourceKey), if there is one. The key goes into
  /// g_expectedPassword.
  /// Reading: a protected file must carry the key in its password block; a plain file is
  /// accepted when there is no key or `bAcceptPlain` is non-zero. Writing (modeWrite)
  /// with a key writes the header, and Write then enciphers; without a key the file is plain.
  /// Returns 1, or 0 with the file closed again (the base open's result when that fails;
  /// only then is `pError` filled).
  BOOL OpenProtected(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                     const char* pszPassword, BOOL bAcceptPlain);

  /// Tells whether `lpszFileName` would be accepted on these terms, without checking a
  /// password: the key and g_expectedPassword are set and the file is opened (binary) as
  /// OpenProtected does; then, unless `nOpenFlags` holds modeWrite, one byte is read. Bit 7
  /// set: protected, 1 (the password block is not read). Bit 7 clear: plain, 1 when
  /// `bAcceptPlain` is non-zero or no key is in force, else 0. An empty file gives 0. With
  /// modeWrite the result is the open's (beware: modeCreate truncates the file, as an open
  /// would). m_bProtected tells which kind was found. The file is closed again in every
  /// case; a failed open returns the base open's result and fills `pError`.
  BOOL ProbeProtected(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                      const char* pszPassword, BOOL bAcceptPlain);

  /// Makes the protected image of `nLen` bytes at `pData` under `pszPassword` (its first 20
  /// bytes; an empty one fails) or, when null, the installation's default key (none
  /// fails): marker, password block, then the data enciphered. Stores a new array of
  /// `nLen` + 21 bytes in `*ppOut` (the caller frees it with delete[]; set `*ppOut` to null
  /// beforehand, it is written only when the array is made) and returns its length. A null
  /// `pData`, an `nLen` of 0 or less, or one whose image length would not fit in an int
  /// returns 0. Sets this object's body keystream and g_expectedPassword from the key.
  int ProtectBuffer(const char* pData, int nLen, char** ppOut, const char* pszPassword);

  /// Deciphers the protected image of `nSize` bytes at `pImage`. Key: `pszPassword` (its
  /// first 20 bytes; an empty one is 20 zero bytes), or when null the installation's default
  /// key (20 zero bytes when there is none). The image's password block must hold the key.
  /// Stores a new array of `nSize` - 20 bytes in `*ppOut` (ownership as ProtectBuffer): the
  /// text and a zero byte after it; returns the text's length. Returns 0 for a null image,
  /// an `nSize` of 20 or less, one whose text length would not fit in an int, a plain image
  /// (bit 7 of its first byte clear) or a password block that does not hold the key. An
  /// image of 21 bytes gives an empty text: one zero byte, and 0.
  int UnprotectBuffer(const char* pImage, UINT nSize, char** ppOut, const char* pszPassword);

  /// Opens for reading with the installation's default source key. The first success in
  /// the process clears g_bDefaultKeyPending; until then this is OpenProtected(name,
  /// open flags 0 (read, text mode), pError, null, FALSE). Afterwards the provider is not asked
  /// again: a protected file is checked against g_expectedPassword as it stands, a plain
  /// file is refused while this object has a key in force; the text mode is kept; and a
  /// failure after the open leaves the file open (Close or the destructor closes it).
  BOOL OpenWithDefaultKey(LPCTSTR lpszFileName, CFileException* pError);

  /// Creates (or truncates) `lpszFileName` as a protected file and writes its header.
  /// Key: `pszPassword` (an empty one fails), or when null the installation's key named
  /// `pszKeyName` (GetNamedSourceKey; null means ""), failing when there is none.
  /// g_expectedPassword and the text mode are not changed. Returns 1 or 0.
  BOOL CreateProtected(const char* pszKeyName, LPCTSTR lpszFileName, CFileException* pError,
                       const char* pszPassword);

  /// Reads up to `nCount` bytes of text (deciphered in a protected file); returns the count.
  UINT Read(void* lpBuf, UINT nCount) override;
  /// Writes `nCount` bytes of text, enciphered with the running keystream when the open file
  /// is protected (m_bProtected), as they are otherwise. The caller's buffer is never
  /// changed. A null buffer or 0 writes nothing.
  void Write(const void* lpBuf, UINT nCount) override;

  /// Reads one line into `rString` without its LF; in text mode CR bytes are dropped.
  /// Returns 1 when a line was read (a last line without LF counts; an empty segment after
  /// the last LF does not), 0 at the end of the file.
  BOOL ReadString(CString& rString);
  /// Writes `psz` with each LF as CR LF and CR bytes left out. Null writes nothing.
  void WriteString(const char* psz);
  /// Reads one byte into `*pch`; returns 1, or 0 at the end of the file (`*pch` unchanged).
  UINT ReadChar(char* pch);

  /// The position in the text (the header not counted), on 32 bits.
  DWORD GetBodyPosition();
  /// Goes back to the first text byte (restarting the keystream); returns the underlying
  /// position (21 in a protected file, 0 in a plain one).
  ULONGLONG SeekToBodyStart();
  /// Moves to text position `lOff` from CFile::begin (the only origin supported: any other
  /// returns 0 and moves nothing). Returns `lOff`. In a protected file the keystream runs
  /// only forward, so this restarts it and reads `lOff` bytes; past the end it stops at the
  /// end. A negative `lOff` throws badSeek, as in a plain file.
  DWORD SeekBody(LONG lOff, UINT nFrom);

  /// Stores the file's path; a null name throws `CInvalidArgException*`.
  void SetFilePath(LPCTSTR lpszNewName) override;

  /// Sets the body keystream from a 20-byte key: the default parameters with key byte 2
  /// (start), 5 (step) and 7 (modulus) in their place when non-zero; the state and the
  /// saved start become the start. A null key changes nothing.
  void ApplyKeyBytes(const char* pKey);
  /// 1 when the 20 bytes of `pBlock` equal g_expectedPassword, else 0.
  BOOL CheckPassword(const char* pBlock);
  /// CryptBuffer with this object's step, modulus and running state.
  void CryptBytes(const char* pIn, char* pOut, int nLen);

  static void CryptWithDefaults(const char* pIn, char* pOut, int nLen);
  static BYTE MakeMarker();
  static int IsProtectedMarker(BYTE by);

  char m_chStart;       ///< start of the body keystream (signed 8-bit)
  char m_chStep;        ///< step of the body keystream (signed 8-bit)
  char m_chModulus;     ///< modulus of the body keystream (signed 8-bit, never 0)
  char m_chState;       ///< running state of the body keystream
  char m_chStartSaved;  ///< start value that SeekToBodyStart restarts from
  BOOL m_bHasKey;       ///< a key is in force
  BOOL m_bProtected;    ///< the open file is protected: reads decipher, body starts at 21
  BOOL m_bTextMode;     ///< the open flags lacked typeBinary: ReadString drops CR

 private:
  /// Reads the marker and, in a protected file, checks and applies the password block.
  /// Returns 1 when the file is accepted; `bHasKey` decides about plain files.
  BOOL ReadHeader(BOOL bAcceptPlain, BOOL bHasKey);
  /// The first steps of OpenProtected: the key from `pszPassword` (or the default key) into
  /// `key` and g_expectedPassword, m_bHasKey and m_bTextMode set, the file opened binary.
  BOOL OpenWithKey(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError,
                   const char* pszPassword, char* key);
  /// Keystream tables for m_chStep and m_chModulus, rebuilt when they change: the next
  /// state of every state, and one cycle of states laid out flat so that the keystream
  /// after a state on it is a slice of `ring` (no chain of lookups per byte).
  struct StreamTables {
    char step = 0;
    char modulus = 0;  // 0: not built
    unsigned char next[256];
    int16_t cycleIndex[256];  // position of a state in ring[0, cycleLength), or -1
    int cycleLength = 0;
    unsigned char ring[256 + 64];  // the cycle repeated: ring[i + 1] follows ring[i]
  };
  /// The tables, built for the current parameters and, when `withCycle`, with the cycle
  /// that `state` runs into (a state may belong to a lead-in; it reaches the cycle in at
  /// most 255 steps).
  const StreamTables& Tables(unsigned char state, bool withCycle);
  /// Rebuilds the cycle of the tables as the one that `state` runs into.
  void BuildCycle(unsigned char state);

  StreamTables m_tables;
};
