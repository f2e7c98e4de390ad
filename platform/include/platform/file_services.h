// Windows file services on POSIX: the temporary folder, uniquely named temporary files,
// copying a file over another without ever leaving it half-written, and the error code of
// the last failed call.
#pragma once

#include "platform/types.h"

/// Longest path, terminating zero included, that GetTempFileNameA writes.
constexpr DWORD MAX_PATH = 260;

/// The code of the last failure of a platform file call in this thread (0 when none was
/// recorded). On this platform the codes are errno values (ENOENT, ENOSPC, EACCES, ...),
/// not Windows' ERROR_ numbers. Successful calls do not clear it.
TARVEL_PLATFORM_API DWORD GetLastError();
/// Sets the code that GetLastError returns.
TARVEL_PLATFORM_API void SetLastError(DWORD dwErrCode);

/// Writes the temporary folder into `lpBuffer`: the folder of tarvel::UseTempFolder when one
/// is set, else $TMPDIR when set and not empty, else "/tmp", always ending with '/'. Whether the
/// folder exists is not checked. Returns the length written (without the terminating zero); when
/// the buffer of `nBufferLength` bytes is too small, writes nothing and returns the size needed,
/// zero included; 0 on failure.
TARVEL_PLATFORM_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);

/// Builds the name "<lpPathName>/<prefix><number>.TMP" into `lpTempFileName` (which must
/// hold MAX_PATH bytes): <prefix> is at most the first three bytes of `lpPrefixString`,
/// <number> the hexadecimal form (upper case, no padding) of a 16-bit number.
/// With `uUnique` 0 the number is chosen (from the time and the process, never 0) and the
/// file is created, new, empty and with mode 0600: an existing name is never reused nor
/// followed (O_CREAT | O_EXCL), the next number is tried instead. A non-zero `uUnique`
/// (its low 16 bits) only builds the name. Returns the number, or 0 on failure
/// (GetLastError: ENAMETOOLONG when the name does not fit in MAX_PATH, EEXIST when all
/// 65535 names are taken, or the error of the creation).
TARVEL_PLATFORM_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                          LPSTR lpTempFileName);

/// Copies the regular file `lpExistingFileName` to `lpNewFileName`, replacing an existing
/// one unless `bFailIfExists` (then EEXIST). The replacement is atomic: the bytes go into a
/// new file beside the target (".<name>.XXXXXX"), which is flushed to the disk (fsync) and
/// renamed over the target, so the target is at every moment either as it was or the
/// complete copy. The new file takes the target's permission bits and, where the process
/// may set them, its owner and group (a new target takes the source's bits). A symbolic
/// link as target stays a link: the file it points to is replaced. The replaced file's
/// other hard links keep the old content.
/// An existing target that the process may not write (a read-only file) is refused with
/// EACCES, as on Windows. On any failure the target is untouched, the new file is gone,
/// and the result is FALSE with the reason in GetLastError. Returns TRUE on success.
TARVEL_PLATFORM_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName,
                                   BOOL bFailIfExists);

namespace tarvel {

/// Makes `folder` (a private folder the caller made, for instance with mkdtemp) the one that
/// GetTempPathA gives, in place of $TMPDIR, until it is called again; null goes back to
/// $TMPDIR. Files inside it are opened with O_NOFOLLOW: a symbolic link put there is never
/// followed. Not thread-safe: set it before the file work starts.
TARVEL_PLATFORM_API void UseTempFolder(const char* folder);

/// True when the last failure recorded for GetLastError was of a file inside the folder of
/// UseTempFolder (creating, opening, writing or closing it), so that a message can blame
/// the temporary folder rather than the file being converted.
TARVEL_PLATFORM_API bool LastErrorInTempFolder();

/// For the file layer: records `error` for GetLastError as a failure of the file `path`.
TARVEL_PLATFORM_API void SetLastErrorOf(int error, const char* path);

/// For the file layer: true when `path` lies inside the folder of UseTempFolder.
TARVEL_PLATFORM_API bool InTempFolder(const char* path);

}  // namespace tarvel
