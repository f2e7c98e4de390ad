// The steps of the platform's file layer, and a hook called before each of them: tests arm
// it to make any step fail as the system would, and a program may use it to stop a long
// copy when it is interrupted.
#pragma once

#include "platform/types.h"

namespace tarvel {

/// The steps at which the file layer asks the hook.
enum class FileStep {
  kOpen,      ///< opening a file (CFile::Open without modeCreate, CopyFileA's source)
  kTempFile,  ///< creating a file (CFile::Open with modeCreate, GetTempFileNameA, the new
              ///< file of CopyFileA beside its target)
  kRead,      ///< each read from the system
  kWrite,     ///< each write to the system
  kFlush,     ///< each fsync (CFile::Flush, CopyFileA)
  kClose,     ///< closing a written file (CFile::Close, CopyFileA)
  kRename,    ///< each rename (CFile::Rename, CopyFileA)
};

/// Called before each step with the step and the context given to SetFileStepHook. Returns
/// 0 to let the step run, or an errno value that the step then fails with, exactly as if
/// the system had returned it (reads and writes throw CFileException, opens return FALSE...).
using FileStepHook = int (*)(FileStep step, void* context);

/// Installs `hook` with `context` for the whole process (null removes it). Not thread-safe:
/// install it before the file work starts.
TARVEL_PLATFORM_API void SetFileStepHook(FileStepHook hook, void* context);

/// Asks the hook about `step`: 0 (go on) when none is installed. For the file layer itself.
TARVEL_PLATFORM_API int CheckFileStep(FileStep step);

}  // namespace tarvel
