// Faults in the platform's file layer for one test.
#include "support/file_faults.h"

namespace tarvel::testing {

// Hook is static and has no object of its own, so `this` goes in as the context and Hook casts it
// back.
FileFaults::FileFaults() { SetFileStepHook(&FileFaults::Hook, this); }

FileFaults::~FileFaults() { SetFileStepHook(nullptr, nullptr); }

void FileFaults::FailAt(FileStep step, int nth, int error) {
  // Reset zeroes m_nth, so it has to run before the new fault is stored.
  Reset();
  m_step = step;
  m_nth = nth;
  m_error = error;
}

void FileFaults::Reset() {
  m_counts.fill(0);
  m_nth = 0;
  m_fired = false;
}

int FileFaults::Hook(FileStep step, void* context) {
  auto* self = static_cast<FileFaults*>(context);
  // Counting comes before the comparison, so nth starts at 1: with nth 2, the first call passes,
  // the second returns m_error and the third passes again.
  int count = ++self->m_counts[static_cast<int>(step)];
  if (self->m_nth != 0 && step == self->m_step && count == self->m_nth) {
    self->m_fired = true;
    return self->m_error;
  }
  return 0;
}

const char* FileStepName(FileStep step) {
  switch (step) {
    case FileStep::kOpen:
      return "open";
    case FileStep::kTempFile:
      return "temp file";
    case FileStep::kRead:
      return "read";
    case FileStep::kWrite:
      return "write";
    case FileStep::kFlush:
      return "flush";
    case FileStep::kClose:
      return "close";
    case FileStep::kRename:
      return "rename";
  }
  return "?";
}

}  // namespace tarvel::testing
