// Source password verification: is the password stored in a POU's protected ".stf" file a
// valid source password for that POU? The module gathers what the workbench's YTE library
// needs and asks it (YTEIsValidPOUSourcePassword). The print path does not use this.
//
// How it works:
// - The POU's file is <base>/<part1>/<part2>/<part3>.stf. Its header is the protected
//   header of every source file (marker byte, 20-byte password block under the default
//   keystream); the deciphered block is the source password as 16 hexadecimal digits of a
//   TEA-enciphered 64-bit block (first word, then second word), zero-padded to 20 bytes.
// - The caller presents the installation's source-password key (g_sourcePasswordKey, from
//   the settings file): it is both the admission ticket and the TEA key. No key configured
//   means every verification is refused.
// - The project's <base>/DB.ini, section "APP", holds the DA value: with a non-empty "CRC"
//   entry "DA" is the value in plain followed by three check characters, otherwise 16
//   hexadecimal digits deciphered as above. The YTE function gets the base folder, the DA
//   value, the three parts and the deciphered block, and has the last word.
// - Paths are built with '/'; a base folder may end with '/' or '\'. Where "DB.ini" or the
//   ".stf" file does not exist under its exact name, a file of the same folder whose name
//   differs only in letter case is taken (folders copied from Windows).
//
// Everything runs on one thread at a time: DecodeHexTeaText returns a module-wide buffer, and
// g_sourcePasswordKey is refreshed from the settings file at each comparison.
#pragma once

#include <cstdint>

/// A 128-bit source-password key: four 32-bit words, word 0 first (TEA's k0 to k3).
struct SourcePasswordKey {
  uint32_t word[4];
};

/// The installation's source-password key: `[SourcePassword] Key` of the settings file
/// (docs/settings.md), read again at every comparison, so that it is never older than the
/// file. `present` is 0 when the file has no such entry or a malformed one. A secret: it is
/// never printed, logged or put in a message.
struct ConfiguredSourcePasswordKey {
  int present;
  SourcePasswordKey key;
};
extern ConfiguredSourcePasswordKey g_sourcePasswordKey;

/// Results of VerifyPouSourceFile.
constexpr int kVerifyValid = 1;
constexpr int kVerifyNoProtectedHeader = -1;
constexpr int kVerifyRefused = -2;
constexpr int kVerifyNoBaseFolder = -3;
constexpr int kVerifyCannotOpen = -5;

/// Bytes of the caller's password-block buffer: the 20-byte block and a zero byte.
constexpr int kPasswordBlockBufferSize = 21;
/// Bytes of a DA value buffer: at most 19 characters and the zero byte.
constexpr int kDaValueSize = 20;
/// Bytes that the path of a POU's file may take, its terminating zero included.
constexpr int kPouPathSize = 2500;

/// Verifies the source password stored in the POU file <pszBase>/<part1>/<part2>/<part3>.stf
/// ('/' is put between the parts, and after the base folder unless it ends with '/' or '\').
/// `pBlock` is the caller's buffer of at least kPasswordBlockBufferSize bytes.
///
/// Results, and the caller's 21 bytes afterwards:
/// - -3, untouched: a null or empty base folder, or none of that name (PathExists, tried
///   also without its trailing separators).
/// - -5, untouched: the path does not fit in kPouPathSize bytes (nothing is cut), or the
///   file cannot be opened or is no regular file.
/// - -1, untouched: the file is empty.
/// - -1, first byte 0: its first byte has bit 7 clear, or its header is shorter than 21 bytes.
/// - -2, untouched: `key` is not g_sourcePasswordKey, or no key is configured.
/// - -2, the deciphered block and a zero byte: the block decodes to an empty text, or to one
///   with a byte that is no ASCII letter or digit.
/// - -2, 21 zero bytes: the YTE library says no, or cannot be asked.
/// - 1, the deciphered block and a zero byte: the YTE library says yes (any non-zero result).
///
/// Null parts count as empty texts. The deciphered block is the stored password: clear the
/// buffer when done with it.
int VerifyPouSourceFile(const char* pszBase, const SourcePasswordKey& key, const char* pszPart1,
                        const char* pszPart2, const char* pszPart3, char* pBlock);

/// Asks the YTE library whether `pszBlock` is a valid source password of the POU: reads "CRC"
/// (11 bytes) and the DA value (ReadDaValue) from <pszBase>/DB.ini, then loads the library
/// "YTE", calls YTEIsValidPOUSourcePassword(base, DA value, parts, block) once and frees the
/// library again (also when it lacks the function). Returns that function's result; 0 when
/// ReadDaValue refused the key, or the library or the function is missing. With no DA value
/// the function is asked with an empty one. Null texts are passed as empty ones.
int ValidatePouSourcePassword(const char* pszBase, const SourcePasswordKey& key,
                              const char* pszPart1, const char* pszPart2, const char* pszPart3,
                              const char* pszBlock);

/// Reads the DA value of the DB.ini file `pszIniPath` (section "APP", key "DA", at most 149
/// characters) into `pValue` (kDaValueSize bytes; set to "" first).
/// - No "DA" entry, or an empty one: -1.
/// - `key` is not g_sourcePasswordKey: -2.
/// - `bPlain` non-zero: the value is the text without its last three (check) characters,
///   cut to 19 characters; 1. A text of fewer than three characters holds no value: -1.
/// - Otherwise: the value is DecodeHexTeaText(key, text); 1 when it is not empty, else -1.
int ReadDaValue(const char* pszIniPath, const SourcePasswordKey& key, char* pValue, int bPlain);

/// Deciphers a text of hexadecimal digits: the first and the last 8 characters of its lower-
/// case copy (both from the whole copy when it is shorter) are read as "0x" + those
/// characters with "%lx" (tarvel::ScanHexLong: digits up to the first byte that is none, no
/// digit gives 0), the two 32-bit words are TEA-deciphered with `key`, and the result is their
/// 8 bytes, each word least significant byte first, up to the first zero byte. A null or
/// empty text gives "". The text lives in a module-wide buffer that the next call overwrites.
const char* DecodeHexTeaText(const SourcePasswordKey& key, const char* pszText);

/// 1 when a directory-entry search (_findfirst) on exactly `pszPath` finds an entry, else 0.
/// A path ending in a separator finds nothing.
int PathExists(const char* pszPath);

/// True for '\' and '/'.
bool IsPathSeparator(char ch);

namespace tarvel {

/// TEA deciphering of the 64-bit block (v[0], v[1]) in place: 32 cycles, delta 0x9E3779B9,
/// key words k[0] to k[3].
void TeaDecipher(uint32_t v[2], const uint32_t k[4]);

/// What the settings file says about the source-password key.
enum class SourcePasswordKeySetting { kPresent, kMissing, kMalformed };

/// Reads `[SourcePassword] Key` of the settings file into `*pKey` (zero unless kPresent). The
/// value is four words of 1 to 8 hexadecimal digits, each with an optional "0x", separated by
/// blanks or commas, word 0 first. No entry or an empty one: kMissing; anything else that is
/// not four such words: kMalformed.
SourcePasswordKeySetting ReadSourcePasswordKeySetting(SourcePasswordKey* pKey);

/// Parses a key value as ReadSourcePasswordKeySetting does; false (and `*pKey` zero) when it
/// is not four words.
bool ParseSourcePasswordKey(const char* pszText, SourcePasswordKey* pKey);

}  // namespace tarvel
