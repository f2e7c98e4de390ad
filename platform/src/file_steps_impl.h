// The system calls of the file layer, each asking the step hook (platform/file_steps.h)
// first: a refused step fails with the hook's errno as if the system had failed.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_services.h"
#include "platform/file_steps.h"

namespace tarvel::steps {

inline bool Refused(FileStep step) {
  int error = CheckFileStep(step);
  if (error == 0) return false;
  errno = error;
  return true;
}

// A file of the private temporary folder is never reached through a symbolic link.
inline int Open(FileStep step, const char* path, int flags, mode_t mode) {
  if (InTempFolder(path)) flags |= O_NOFOLLOW;
  return Refused(step) ? -1 : ::open(path, flags, mode);
}
inline ssize_t Read(int fd, void* p, size_t n) {
  return Refused(FileStep::kRead) ? -1 : ::read(fd, p, n);
}
inline ssize_t Write(int fd, const void* p, size_t n) {
  return Refused(FileStep::kWrite) ? -1 : ::write(fd, p, n);
}
inline int Fsync(int fd) { return Refused(FileStep::kFlush) ? -1 : ::fsync(fd); }
inline int Rename(const char* from, const char* to) {
  return Refused(FileStep::kRename) ? -1 : ::rename(from, to);
}

}  // namespace tarvel::steps
