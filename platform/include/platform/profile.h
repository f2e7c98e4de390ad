// GetPrivateProfileStringA: reading one value, or the section or key names, of an INI file.
#pragma once

#include "platform/types.h"

/// Reads `[lpAppName]` / `lpKeyName=value` from the INI file `lpFileName` into
/// `lpReturnedString` (`nSize` bytes with the NUL). Returns the number of bytes copied
/// without the terminating NUL.
///
/// - Found: the value, cut to `nSize - 1` bytes when longer (the result is then nSize - 1).
/// - Key, section or file missing (or unreadable): `lpDefault` (null counts as "") with its
///   trailing blanks removed, cut the same way. Only a regular file (or a link to one) is
///   read: a FIFO, a device or a folder counts as no file, and opening never blocks.
/// - Null `lpAppName`: every section name; null `lpKeyName`: every key name of the section.
///   Each name ends with a NUL and the list with a second NUL; the result counts the bytes
///   before that second NUL. A list that does not fit is cut to `nSize - 2` bytes followed
///   by two NULs, and the result is `nSize - 2`.
/// - `nSize` 0 or a null `lpReturnedString`: nothing is written, the result is 0.
///
/// File syntax (the same as Windows reads; where Windows is silent, the choice is noted):
/// - Lines end with LF; a CR before it is ignored. Any line length; the file is read a line
///   at a time.
/// - Blanks (space and tab) around section names, key names and values are removed.
/// - `[name]` starts a section; text after the `]` is ignored. Names are compared without
///   regard to ASCII case. Lines before the first section belong to none and are never found.
/// - A line whose first non-blank byte is `;` is a comment; a `;` later in a line is part of
///   the value; `#` is no comment mark.
/// - `key=value` splits at the first `=`; a line without `=` (or with an empty key name)
///   is ignored.
/// - A value whose first and last bytes are the same quote (`"` or `'`), at least two
///   bytes long, loses those two quotes (so `""a""` gives `"a"`, and quotes keep blanks).
/// - A section name that occurs more than once: its parts are searched in file order and
///   the first matching key wins (also within one part). Lists name each name once.
/// - A relative `lpFileName` is taken from the current directory (Windows would look in its
///   own folder; there is no such folder here). No path separators are translated.
TARVEL_PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                   LPCSTR lpDefault, LPSTR lpReturnedString,
                                                   DWORD nSize, LPCSTR lpFileName);
