// Whole-file conversions between plain and protected form, through a temporary file that
// replaces the target only when complete (the memory-image conversions and the probe are
// members of MX_CCryptFile, in source/crypt_file.h).
//
// How it works:
// 1. The source is opened (a protected one with its password, or the default key after a
//    wrong one), and a new empty file is made in the temporary folder (MakeTempFilePath).
// 2. CopyFileBlocks copies 51200 bytes at a time through the two files' Read and Write, so
//    that the protected side deciphers or enciphers. The temporary file's flush hands its
//    bytes to the system but does not wait for the disk: it is deleted after step 3.
// 3. Only after a complete copy, CopyFileA puts the temporary file's bytes over the target;
//    it does so atomically (platform/file_services.h): a crash, a kill or a full disk leaves
//    the target either as it was or converted.
// 4. The temporary file is deleted on every path that made one, exceptions included.
#pragma once

#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/types.h"

/// Bytes copied at a time by CopyFileBlocks.
constexpr UINT kCopyBlockSize = 51200;

/// The path of the temporary file made last by MakeTempFilePath ("" when that failed).
/// Created on first use, destroyed when the module is unloaded (FreeTempFilePath).
extern CString* g_strTempFilePath;

/// Makes a new, empty, uniquely named file (mode 0600) in the temporary folder ($TMPDIR,
/// else /tmp) and returns its path, or "" when none could be made. The text stays valid
/// until the next call. The caller deletes the file.
const char* MakeTempFilePath();

/// Destroys g_strTempFilePath (at module unload).
void FreeTempFilePath();

/// Copies `pSrc` to `pDst` (both open) in blocks of kCopyBlockSize bytes through their
/// virtual Read and Write, then flushes `pDst`. Returns 1, or 0 when a platform exception
/// (CException*) ended the copy after the first read; that exception is released. An
/// exception from the very first read is not caught.
BOOL CopyFileBlocks(CFile* pSrc, CFile* pDst);

/// Replaces the protected file `pszPath` by its plain text. `pszPassword` opens it; a null
/// one means no key at all (so a protected file fails, a plain one is rewritten unchanged);
/// when the password does not open it, the installation's default source key is tried.
/// Returns 1, or 0 with the file as it was. An exception from the first read of the copy
/// passes on to the caller (after the temporary file is deleted).
BOOL UnprotectFile(const char* pszPath, const char* pszPassword);

/// Replaces `pszPath` by its protected form under `pszPassword` (null or empty fails: no
/// key). The bytes are protected as they stand: a protected file is protected again.
/// Returns 1, or 0 with the file as it was; exceptions as UnprotectFile.
BOOL ProtectFile(const char* pszPath, const char* pszPassword);
