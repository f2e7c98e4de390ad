// Source password verification: the POU file's header, the project's DB.ini, the YTE library.
#include "source/source_password.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/crt.h"
#include "platform/cstring.h"
#include "platform/find.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "source/crypt_file.h"
#include "workbench/source_key.h"
#include "workbench/yte.h"

// IsConfiguredKey rewrites this on every check, so it mirrors the settings file as last read,
// whether or not the caller's key matched.
ConfiguredSourcePasswordKey g_sourcePasswordKey = {};

namespace {

// The result buffer of DecodeHexTeaText: 8 bytes and a zero.
char g_decodedText[9];

// The writes go through a volatile pointer because the compiler could otherwise drop stores to a
// buffer that is about to go out of scope.
void Wipe(void* p, size_t n) {
  volatile char* v = static_cast<volatile char*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

// Refreshes g_sourcePasswordKey from the settings file and compares `key` with it.
bool IsConfiguredKey(const SourcePasswordKey& key) {
  SourcePasswordKey configured;
  g_sourcePasswordKey.present = tarvel::ReadSourcePasswordKeySetting(&configured) ==
                                tarvel::SourcePasswordKeySetting::kPresent;
  g_sourcePasswordKey.key = configured;
  Wipe(&configured, sizeof configured);
  // Without a well-formed setting the stored words carry no meaning, so no key may be compared
  // with them.
  if (!g_sourcePasswordKey.present) return false;
  bool same = true;
  // All four words are compared even after a mismatch, so the number of steps does not depend on
  // where the keys differ.
  for (int i = 0; i < 4; ++i) same &= key.word[i] == g_sourcePasswordKey.key.word[i];
  return same;
}

// The base folder exists as given or, when it ends with separators, without them: the path
// is built to accept a trailing separator, which a directory search never finds.
bool BaseFolderExists(const char* pszBase) {
  if (PathExists(pszBase)) return true;
  CString trimmed(pszBase);
  int n = trimmed.GetLength();
  while (n > 0 && IsPathSeparator(trimmed[n - 1])) --n;
  // Nothing left means the path was only separators, and an unchanged length means the search
  // above has already failed for this very text.
  if (n == 0 || n == trimmed.GetLength()) return false;
  return PathExists(trimmed.Left(n)) != 0;
}

// The path of the POU's file, or false when it would not fit in kPouPathSize bytes.
bool BuildPouPath(const char* pszBase, const char* p1, const char* p2, const char* p3,
                  CString* pPath) {
  const size_t baseLen = strlen(pszBase);
  const bool separator = baseLen > 0 && IsPathSeparator(pszBase[baseLen - 1]);
  // The total counts the terminating zero: base "C:/p" with parts "a", "b" and "c" gives 4 + 1 + 1
  // + 1 + 1 + 1 + 1 + 4 + 1 = 15, for the 14 characters of "C:/p/a/b/c.stf".
  const size_t total = baseLen + (separator ? 0 : 1) + strlen(p1) + 1 + strlen(p2) + 1 +
                       strlen(p3) + 4 /* ".stf" */ + 1 /* NUL */;
  if (total > static_cast<size_t>(kPouPathSize)) return false;
  CString path(pszBase);
  if (!separator) path += '/';
  path += p1;
  path += '/';
  path += p2;
  path += '/';
  path += p3;
  path += ".stf";
  *pPath = path;
  return true;
}

const char* OrEmpty(const char* psz) { return psz != nullptr ? psz : ""; }

// Holds a library for one call and frees it however the call ends.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* name) : m_handle(LoadLibraryA(name)) {}
  ~LoadedLibrary() {
    if (m_handle != nullptr) FreeLibrary(m_handle);
  }
  // A copy would hold the same handle and free the library twice.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return m_handle; }

 private:
  HMODULE m_handle;
};

// The value of "0x" followed by `text`, read with "%lx" as a 32-bit word.
uint32_t HexWord(const CString& text) {
  // Starts at 0, so that text from which the scan stores nothing yields the word 0.
  LONG value = 0;
  tarvel::ScanHexLong(CString("0x") + text, &value);
  return static_cast<uint32_t>(value);
}

// Takes a plain char of either sign, whereas isxdigit is undefined for negative values other than
// EOF.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Runs the 32 TEA rounds backwards, in place. The sum starts at 32 times delta, which is
// 0xC6EF3720 in 32 bits, and falls to 0. Each round must undo z before y, the reverse of
// enciphering, and the unsigned arithmetic relies on wrapping.
void tarvel::TeaDecipher(uint32_t v[2], const uint32_t k[4]) {
  constexpr uint32_t kDelta = 0x9E3779B9u;
  uint32_t y = v[0], z = v[1], sum = kDelta << 5;
  for (int i = 0; i < 32; ++i) {
    z -= ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
    y -= ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    sum -= kDelta;
  }
  v[0] = y;
  v[1] = z;
}

// Accepts exactly four hexadecimal words, each with an optional 0x, separated by any run of
// spaces, tabs and commas: "0x1, 2 3 0A" gives 1, 2, 3 and 10. The words are gathered in a local,
// so on failure `*pKey` stays zero rather than half filled.
bool tarvel::ParseSourcePasswordKey(const char* pszText, SourcePasswordKey* pKey) {
  *pKey = SourcePasswordKey{};
  if (pszText == nullptr) return false;
  auto isGap = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  SourcePasswordKey key = {};
  const char* p = pszText;
  int words = 0;
  bool ok = true;
  for (;;) {
    while (isGap(*p)) ++p;
    if (*p == '\0') break;
    if (words == 4) {
      ok = false;
      break;
    }
    // Reading p[1] stays within the string, since p[0] is not the terminator here.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint32_t value = 0;
    int digits = 0;
    for (; IsHexDigit(*p); ++p, ++digits) {
      const char c = *p;
      // Setting bit 0x20 folds upper case to lower, so "1F" goes from 1 to (1 << 4) | 15 = 31.
      value = (value << 4) | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // Rejects a bare "0x", a word of more than 8 digits, whose top digits were shifted out, and a
    // word that runs into another character, such as "12g".
    if (digits == 0 || digits > 8 || (*p != '\0' && !isGap(*p))) {
      ok = false;
      break;
    }
    key.word[words++] = value;
  }
  ok = ok && words == 4;
  if (ok) *pKey = key;
  Wipe(&key, sizeof key);
  return ok;
}

tarvel::SourcePasswordKeySetting tarvel::ReadSourcePasswordKeySetting(SourcePasswordKey* pKey) {
  *pKey = SourcePasswordKey{};
  char value[256] = {};
  const DWORD n = GetPrivateProfileStringA("SourcePassword", "Key", "", value, sizeof value,
                                           SettingsFilePath());
  SourcePasswordKeySetting result = SourcePasswordKeySetting::kMissing;
  // A length of 0 covers a missing file, section or entry as well as an empty value; all of them
  // count as missing, not malformed.
  if (n > 0) {
    result = ParseSourcePasswordKey(value, pKey) ? SourcePasswordKeySetting::kPresent
                                                 : SourcePasswordKeySetting::kMalformed;
  }
  Wipe(value, sizeof value);
  return result;
}

bool IsPathSeparator(char ch) { return ch == '\\' || ch == '/'; }

int PathExists(const char* pszPath) {
  _finddata_t data;
  const intptr_t handle = _findfirst(pszPath, &data);
  if (handle == -1) return 0;
  _findclose(handle);
  return 1;
}

// The result lives in one static buffer that the next call overwrites, so callers use or copy it
// at once and then wipe it.
const char* DecodeHexTeaText(const SourcePasswordKey& key, const char* pszText) {
  memset(g_decodedText, 0, sizeof g_decodedText);
  CString copy(pszText);
  copy.MakeLower();
  if (copy.IsEmpty()) return g_decodedText;
  const int length = copy.GetLength();
  // The first 8 digits make v[0] and the last 8 make v[1]. They overlap between 8 and 16 digits
  // ("0123456789" gives "01234567" and "23456789"), and a shorter text serves whole for both.
  uint32_t v[2] = {HexWord(length < 8 ? copy : copy.Left(8)),
                   HexWord(length < 8 ? copy : copy.Right(8))};
  tarvel::TeaDecipher(v, key.word);
  for (int i = 0; i < 4; ++i) {
    // Bytes come out lowest first: 0x64636261 becomes "abcd".
    g_decodedText[i] = static_cast<char>(v[0] >> (8 * i));
    g_decodedText[4 + i] = static_cast<char>(v[1] >> (8 * i));
  }
  // The text ends at the first zero byte; nothing of the block stays behind it.
  const size_t end = strlen(g_decodedText);
  memset(g_decodedText + end, 0, sizeof g_decodedText - end);
  Wipe(v, sizeof v);
  return g_decodedText;
}

// Returns 1 with a value, -1 when there is none and -2 when `key` is not the configured one;
// `*pValue` is an empty string in both failures.
int ReadDaValue(const char* pszIniPath, const SourcePasswordKey& key, char* pValue, int bPlain) {
  if (pValue == nullptr) return -1;
  pValue[0] = '\0';
  char text[151];
  memset(text, 0, sizeof text);
  const DWORD n = GetPrivateProfileStringA("APP", "DA", "", text, 150, pszIniPath);
  int result = -1;
  if (n == 0) {
    result = -1;
  } else if (!IsConfiguredKey(key)) {
    result = -2;
  } else if (bPlain) {
    // The value and three check characters; a shorter text has no value (-1).
    if (n >= 3) {
      // "ABCDEFGH" has 8 characters, so the value is "ABCDE". Exactly 3 characters give an empty
      // value, still with result 1.
      size_t length = n - 3;
      if (length > static_cast<size_t>(kDaValueSize - 1)) length = kDaValueSize - 1;
      memcpy(pValue, text, length);
      pValue[length] = '\0';
      result = 1;
    }
  } else {
    const char* decoded = DecodeHexTeaText(key, text);
    strcpy(pValue, decoded);  // at most 8 characters
    // The decoded text is static and would outlive this call.
    Wipe(g_decodedText, sizeof g_decodedText);
    result = pValue[0] != '\0' ? 1 : -1;
  }
  Wipe(text, sizeof text);
  return result;
}

int ValidatePouSourcePassword(const char* pszBase, const SourcePasswordKey& key,
                              const char* pszPart1, const char* pszPart2, const char* pszPart3,
                              const char* pszBlock) {
  const char* base = OrEmpty(pszBase);
  const CString iniPath = tarvel::ResolveNameCase(CString(base) + "/DB.ini");
  char crc[11] = {};
  const DWORD crcLength = GetPrivateProfileStringA("APP", "CRC", "", crc, sizeof crc, iniPath);
  char value[kDaValueSize] = {};
  // Only the presence of a CRC entry matters: it selects the plain form of the value over the
  // enciphered one.
  const int r = ReadDaValue(iniPath, key, value, crcLength > 0 ? 1 : 0);
  int result = 0;
  // A missing value still goes to the library, as an empty string; only a key mismatch (-2) is
  // refused without asking it.
  if (r == 1 || r == -1) {
    // The library must stay loaded while isValid runs; it is freed at the end of this block.
    LoadedLibrary yte("YTE");
    // Through void (*)(), the type that stands for "any function" in a cast.
    auto isValid = reinterpret_cast<YTEIsValidPOUSourcePasswordFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(yte.get(), "YTEIsValidPOUSourcePassword")));
    if (isValid != nullptr) {
      result = isValid(base, value, OrEmpty(pszPart1), OrEmpty(pszPart2), OrEmpty(pszPart3),
                       OrEmpty(pszBlock));
    }
  }
  Wipe(value, sizeof value);
  return result;
}

int VerifyPouSourceFile(const char* pszBase, const SourcePasswordKey& key, const char* pszPart1,
                        const char* pszPart2, const char* pszPart3, char* pBlock) {
  assert(pBlock != nullptr && "the password block buffer is required");
  if (pszBase == nullptr || *pszBase == '\0' || !BaseFolderExists(pszBase)) {
    return kVerifyNoBaseFolder;
  }
  CString path;
  if (!BuildPouPath(pszBase, OrEmpty(pszPart1), OrEmpty(pszPart2), OrEmpty(pszPart3), &path)) {
    return kVerifyCannotOpen;
  }
  FILE* file = tarvel::OpenRegularFileForReading(tarvel::ResolveNameCase(path));
  if (file == nullptr) return kVerifyCannotOpen;
  unsigned char marker = 0;
  char enciphered[kCryptKeySize] = {};
  const size_t gotMarker = fread(&marker, 1, 1, file);
  const size_t gotBlock = gotMarker == 1 ? fread(enciphered, 1, sizeof enciphered, file) : 0;
  fclose(file);
  // An empty file returns with `pBlock` untouched, whereas a plain or truncated one sets it to an
  // empty string.
  if (gotMarker != 1) return kVerifyNoProtectedHeader;
  // A header cut short is no protected header either: its block was never written whole.
  if (!IsProtectedMarker(marker) || gotBlock != sizeof enciphered) {
    pBlock[0] = '\0';
    return kVerifyNoProtectedHeader;
  }
  // Tested after the header, so an unprotected file is reported as such whatever the key.
  if (!IsConfiguredKey(key)) return kVerifyRefused;

  CryptWithDefaults(enciphered, pBlock, kCryptKeySize);
  // The buffer needs kCryptKeySize + 1 bytes: the block may fill all 20, and DecodeHexTeaText
  // reads it as a string.
  pBlock[kCryptKeySize] = '\0';
  Wipe(enciphered, sizeof enciphered);
  const char* decoded = DecodeHexTeaText(key, pBlock);
  // An empty result or any byte that is not alphanumeric is refused before the library is
  // consulted.
  bool wellFormed = decoded[0] != '\0';
  for (const char* p = decoded; *p != '\0'; ++p)
    wellFormed &= tarvel::IsAlnumByte(static_cast<unsigned char>(*p));
  Wipe(g_decodedText, sizeof g_decodedText);  // the source password in clear
  if (!wellFormed) return kVerifyRefused;

  if (ValidatePouSourcePassword(pszBase, key, pszPart1, pszPart2, pszPart3, pBlock) != 0) {
    return kVerifyValid;
  }
  // The deciphered block is left to the caller only on success; the terminator after it is already
  // zero.
  memset(pBlock, 0, kCryptKeySize);
  return kVerifyRefused;
}
