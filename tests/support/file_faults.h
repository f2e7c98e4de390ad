// Faults in the platform's file layer for one test: counts the steps of the file layer and
// makes a chosen one fail as the system would.
#pragma once

#include <array>

#include "platform/file_steps.h"

namespace tarvel::testing {

/// Installs the file layer's step hook for its lifetime (one at a time).
///
///   FileFaults faults;                 // counts only
///   Convert();  int reads = faults.Count(FileStep::kRead);
///   faults.FailAt(FileStep::kRead, 2, EIO);  Convert();   // the 2nd read fails with EIO
class FileFaults {
 public:
  FileFaults();
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  /// Restarts the counts and fails the `nth` call (from 1) of `step` from now with `error`.
  void FailAt(FileStep step, int nth, int error);
  /// Restarts the counts and fails nothing.
  void Reset();
  /// Calls of `step` since the last FailAt or Reset.
  int Count(FileStep step) const { return m_counts[static_cast<int>(step)]; }
  /// The armed fault has happened.
  bool fired() const { return m_fired; }

 private:
  static int Hook(FileStep step, void* context);

  std::array<int, 7> m_counts{};
  FileStep m_step = FileStep::kOpen;
  int m_nth = 0;  // 0: nothing armed
  int m_error = 0;
  bool m_fired = false;
};

/// The name of a step, for traces.
const char* FileStepName(FileStep step);

/// Every step, in order.
constexpr FileStep kAllFileSteps[] = {FileStep::kOpen,  FileStep::kTempFile, FileStep::kRead,
                                      FileStep::kWrite, FileStep::kFlush,    FileStep::kClose,
                                      FileStep::kRename};

}  // namespace tarvel::testing
