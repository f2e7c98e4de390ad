// Directory-entry searches: _findfirst, _findnext, _findclose, and the lookup of a file name
// without regard to letter case, for project folders copied from Windows.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/types.h"

/// Attribute bits of a found entry.
constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;  ///< the process may not write it
constexpr unsigned _A_SUBDIR = 0x10;  ///< a directory

/// One found entry.
struct _finddata_t {
  unsigned attrib;      ///< _A_* bits
  int64_t time_create;  ///< seconds since 1970 (the status change time: Linux keeps no
                        ///< creation time)
  int64_t time_access;  ///< seconds since 1970
  int64_t time_write;   ///< seconds since 1970
  uint32_t size;        ///< bytes, the low 32 bits
  char name[260];       ///< the entry's name without its folder, NUL-terminated
};

/// Starts a search for `filespec` and fills `*fileinfo` with the first entry found. Returns
/// a handle for _findnext and _findclose, or -1 with errno set: ENOENT when nothing matches,
/// EINVAL for a null argument.
///
/// - Without '*' or '?', `filespec` names one entry, which is found when it exists (a
///   directory gives the directory itself, not its contents); names are compared as the
///   file system does, with letter case.
/// - A spec that ends in '/' or '\' never matches (as on Windows), nor does the empty one.
/// - '*' (any run of bytes) and '?' (one character) may stand in the last component only;
///   they match the names of that folder without regard to ASCII letter case, "." and ".."
///   included, in byte order. As on Windows, a pattern ending in ".*" also matches names
///   without a dot ("*.*" matches every name).
/// - '/' separates folders; there is no length limit short of the file system's.
TARVEL_PLATFORM_API intptr_t _findfirst(const char* filespec, _finddata_t* fileinfo);

/// Fills `*fileinfo` with the next entry of the search; 0, or -1 with errno ENOENT when
/// there is none left (EINVAL for a bad handle or a null argument).
TARVEL_PLATFORM_API int _findnext(intptr_t handle, _finddata_t* fileinfo);

/// Ends a search and frees its handle; 0, or -1 with errno EINVAL for a bad handle.
TARVEL_PLATFORM_API int _findclose(intptr_t handle);

namespace tarvel {

/// True when `a` and `b` are the same name but for the case of ASCII letters. Bytes of a
/// double-byte character of the process code page compare exactly.
TARVEL_PLATFORM_API bool SameNameIgnoringCase(const char* a, const char* b);

/// The path under which the file `pszPath` can be opened on a file system whose names keep
/// their case: `pszPath` itself when an entry of that name exists (or when it has no name
/// part, or its folder cannot be read); otherwise the path of an entry of the same folder
/// whose name differs from the last component only in letter case (SameNameIgnoringCase; the
/// first in byte order when there are several); otherwise `pszPath` unchanged. Only the last
/// component is looked up this way; '/' separates folders. Null gives "".
TARVEL_PLATFORM_API CString ResolveNameCase(const char* pszPath);

}  // namespace tarvel
