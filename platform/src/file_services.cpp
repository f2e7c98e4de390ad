// GetTempPathA, GetTempFileNameA, CopyFileA and the last-error code on POSIX, and the step
// hook of the file layer.
#include "platform/file_services.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "file_steps_impl.h"
#include "platform/file_steps.h"

namespace {

thread_local DWORD t_lastError = 0;
thread_local bool t_lastErrorInTempFolder = false;

// The folder of UseTempFolder, ending with '/' (allocated with malloc), or null.
char* g_tempFolder = nullptr;

tarvel::FileStepHook g_stepHook = nullptr;
void* g_stepContext = nullptr;

// Fails the current call: records `error` for GetLastError.
BOOL Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  // Closes and returns the errno of close (0 when fine).
  int Close() {
    int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int m_fd;
};

// Copies the bytes of `from` (from its start) to `to`. Returns 0 or an errno value. The
// kernel copies without a trip through user memory where it can (copy_file_range within a
// file system, sendfile between two); a buffer of kChunk bytes serves otherwise.
int CopyBytes(int from, int to) {
  constexpr size_t kChunk = 1 << 20;
  bool inKernel = true;
  for (;;) {
    if (tarvel::steps::Refused(tarvel::FileStep::kRead) ||
        tarvel::steps::Refused(tarvel::FileStep::kWrite))
      return errno;
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                  errno == EPERM)) {
      inKernel = false;  // another file system or kind of file: copy through memory
      break;
    }
    if (n < 0) return errno;
    if (n == 0) return 0;
  }
  if (inKernel) return 0;
  // copy_file_range may have moved both offsets before it gave up.
  off_t done = lseek(to, 0, SEEK_CUR);
  if (done < 0 || lseek(from, done, SEEK_SET) < 0) return errno;
  // Between file systems the kernel still copies with sendfile.
  for (bool first = true;; first = false) {
    if (tarvel::steps::Refused(tarvel::FileStep::kRead) ||
        tarvel::steps::Refused(tarvel::FileStep::kWrite))
      return errno;
    ssize_t n = sendfile(to, from, nullptr, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && first && (errno == EINVAL || errno == ENOSYS)) break;
    if (n < 0) return errno;
    if (n == 0) return 0;
  }
  char* buffer = static_cast<char*>(malloc(kChunk));
  if (buffer == nullptr) return ENOMEM;
  int error = 0;
  for (;;) {
    ssize_t n = tarvel::steps::Read(from, buffer, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = tarvel::steps::Write(to, buffer + put, static_cast<size_t>(n - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = w < 0 ? errno : ENOSPC;
        break;
      }
      put += w;
    }
    if (error != 0) break;
  }
  free(buffer);
  return error;
}

// Renames without replacing an existing file.
int RenameNoReplace(const char* from, const char* to) {
#if defined(SYS_renameat2)
  if (tarvel::steps::Refused(tarvel::FileStep::kRename)) return -1;
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kNoReplace) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the flag: a new link fails when the name exists.
  if (tarvel::steps::Refused(tarvel::FileStep::kRename)) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

namespace tarvel {

void SetFileStepHook(FileStepHook hook, void* context) {
  g_stepHook = hook;
  g_stepContext = context;
}

int CheckFileStep(FileStep step) { return g_stepHook ? g_stepHook(step, g_stepContext) : 0; }

}  // namespace tarvel

namespace tarvel {

void UseTempFolder(const char* folder) {
  free(g_tempFolder);
  g_tempFolder = nullptr;
  if (folder == nullptr || *folder == '\0') return;
  const size_t n = strlen(folder);
  g_tempFolder = static_cast<char*>(malloc(n + 2));
  if (g_tempFolder == nullptr) return;
  memcpy(g_tempFolder, folder, n + 1);
  if (folder[n - 1] != '/') memcpy(g_tempFolder + n, "/", 2);
}

bool InTempFolder(const char* path) {
  return g_tempFolder != nullptr && path != nullptr &&
         strncmp(path, g_tempFolder, strlen(g_tempFolder)) == 0;
}

bool LastErrorInTempFolder() { return t_lastErrorInTempFolder; }

void SetLastErrorOf(int error, const char* path) {
  SetLastError(static_cast<DWORD>(error));
  t_lastErrorInTempFolder = InTempFolder(path);
}

}  // namespace tarvel

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) {
  t_lastError = dwErrCode;
  t_lastErrorInTempFolder = false;
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  const char* dir = g_tempFolder != nullptr ? g_tempFolder : getenv("TMPDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  if (path.size() >= UINT32_MAX) return Fail(ENAMETOOLONG);
  const DWORD length = static_cast<DWORD>(path.size());
  if (lpBuffer == nullptr || nBufferLength <= length) return length + 1;
  memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return length;
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                      LPSTR lpTempFileName) {
  if (lpPathName == nullptr || lpTempFileName == nullptr) return Fail(EINVAL);
  std::string base = lpPathName;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  if (lpPrefixString != nullptr) base.append(lpPrefixString, strnlen(lpPrefixString, 3));
  auto nameFor = [&base](unsigned number) {
    char hex[8];
    snprintf(hex, sizeof hex, "%X", number);
    return base + hex + ".TMP";
  };
  // The longest name ("FFFF") must fit, so that no number is ever cut.
  if (nameFor(0xFFFF).size() + 1 > MAX_PATH) return Fail(ENAMETOOLONG);
  if (uUnique != 0) {
    const std::string name = nameFor(uUnique & 0xFFFF);
    memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return uUnique & 0xFFFF;
  }
  // Where to start: the time and the process, then one further than the last number used,
  // so that successive calls do not try the same names again.
  static unsigned s_next = 0;
  if (s_next == 0)
    s_next =
        (static_cast<unsigned>(time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 5)) & 0xFFFF;
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    unsigned number = s_next;
    s_next = (s_next + 1) & 0xFFFF;
    if (number == 0) {
      --tries;
      continue;
    }
    const std::string name = nameFor(number);
    // O_EXCL: a name that exists (file, directory or symbolic link) is never taken over.
    int fd = tarvel::steps::Open(tarvel::FileStep::kTempFile, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      tarvel::SetLastErrorOf(errno, name.c_str());
      return 0;
    }
    ::close(fd);
    memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return number;
  }
  tarvel::SetLastErrorOf(EEXIST, lpPathName);
  return 0;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  if (lpExistingFileName == nullptr || lpNewFileName == nullptr || *lpNewFileName == '\0')
    return Fail(EINVAL);
  Fd source(
      tarvel::steps::Open(tarvel::FileStep::kOpen, lpExistingFileName, O_RDONLY | O_CLOEXEC, 0));
  if (source.get() < 0) {
    tarvel::SetLastErrorOf(errno, lpExistingFileName);
    return FALSE;
  }
  struct stat sourceStat;
  if (fstat(source.get(), &sourceStat) != 0) return Fail(errno);
  if (S_ISDIR(sourceStat.st_mode)) return Fail(EISDIR);
  if (!S_ISREG(sourceStat.st_mode)) return Fail(EINVAL);

  // The file to replace: through a symbolic link, the file it points to.
  std::string target = lpNewFileName;
  struct stat targetStat;
  const bool exists = stat(target.c_str(), &targetStat) == 0;
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists) {
    if (bFailIfExists) return Fail(EEXIST);
    if (S_ISDIR(targetStat.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(targetStat.st_mode)) return Fail(EINVAL);
    // A file the process may not write is not replaced behind its back.
    if (access(target.c_str(), W_OK) != 0) return Fail(errno);
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }

  // The new file, beside the target so that the rename stays within one file system.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // At most 200 bytes of the name, so that the new name fits where the target's does.
  std::string temp =
      (slash == std::string::npos ? "" : dir) + "." + name.substr(0, 200) + ".XXXXXX";
  if (tarvel::steps::Refused(tarvel::FileStep::kTempFile)) return Fail(errno);
  Fd out(mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) return Fail(errno);
  int error = CopyBytes(source.get(), out.get());
  if (error == 0) {
    // Owner first: changing it may clear the set-id bits that the mode then restores.
    if (exists && (targetStat.st_uid != geteuid() || targetStat.st_gid != getegid()) &&
        fchown(out.get(), targetStat.st_uid, targetStat.st_gid) != 0)
      (void)!fchown(out.get(), static_cast<uid_t>(-1), targetStat.st_gid);
    const mode_t mode = (exists ? targetStat.st_mode : sourceStat.st_mode) & 07777;
    if (fchmod(out.get(), mode) != 0) error = errno;
  }
  if (error == 0 && tarvel::steps::Fsync(out.get()) != 0) error = errno;
  if (error == 0 && tarvel::steps::Refused(tarvel::FileStep::kClose)) error = errno;
  int closeError = out.Close();
  if (error == 0) error = closeError;
  if (error == 0) {
    int renamed = bFailIfExists ? RenameNoReplace(temp.c_str(), target.c_str())
                                : tarvel::steps::Rename(temp.c_str(), target.c_str());
    if (renamed != 0) error = errno;
  }
  if (error != 0) {
    ::unlink(temp.c_str());
    return Fail(error);
  }
  // The rename itself reaches the disk with the folder.
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) (void)!fsync(folder.get());
  return TRUE;
}
