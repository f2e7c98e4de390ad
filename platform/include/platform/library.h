// Shared libraries by name: LoadLibraryA, GetProcAddress and FreeLibrary over dlopen.
#pragma once

#include <cstdint>

#include "platform/types.h"

/// A function found in a library; cast it to its real type before calling it.
typedef intptr_t (*FARPROC)();

/// Loads a shared library and returns its handle (each successful call counts once and wants
/// one FreeLibrary), or null when it is not found or cannot be loaded.
///
/// `lpLibFileName` is a path when it holds a '/', used as it stands. Otherwise it is a library
/// name as a Windows module would give it: a trailing ".dll" (any case) is dropped and the
/// name becomes the file "lib<name>.so" ("YTE" and "YTE.dll" are libYTE.so); a name that
/// already ends in ".so" is the file name itself. The file is looked for in these folders
/// only, in order, and the first that holds it is loaded:
/// - each folder of the environment variable TARVEL_LIBRARY_PATH (separated by ':'; empty
///   entries skipped), when it is set and not empty;
/// - otherwise the folder of the platform library itself, where the workbench stand-ins are
///   built and installed beside it.
/// Neither the current folder nor the system's library path is searched, so a library of the
/// same name planted there is never run. Null or empty: null.
TARVEL_PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);

/// The address of the function `lpProcName` exported by `hModule`, or null when there is
/// none (or either argument is null).
TARVEL_PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

/// Gives back one count of a handle of LoadLibraryA; the library is unloaded when no one
/// holds it any more (a library that another one links to stays). TRUE, or FALSE for a
/// null handle or when the system refuses.
TARVEL_PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
