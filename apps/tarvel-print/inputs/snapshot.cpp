// Reading each source once, and the private copies the module reads.
#include "apps/tarvel-print/inputs/snapshot.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "apps/tarvel-print/signals.h"

namespace tarvel::print {

namespace {

std::string Reason(int err) { return strerror(err); }

// write(2) until all of `bytes` is written; false with errno on failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The path that opens descriptor `fd` of this process again.
std::string ReopenPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in `dir` for this user alone (fchmod: the umask may not take the owner's
// read away), which cannot be linked into the folder (O_EXCL); -1 with errno on failure.
int OpenUnnamed(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 && fchmod(fd, 0600) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Whether an unnamed file can be made in `dir` and opened again through /proc/self/fd, as
// the module opens its copy.
bool UnnamedFilesWork(const std::string& dir) {
  const int fd = OpenUnnamed(dir);
  if (fd < 0) return false;
  const int again = open(ReopenPath(fd).c_str(), O_RDONLY | O_CLOEXEC);
  if (again >= 0) close(again);
  close(fd);
  return again >= 0;
}

}  // namespace

bool ReadSourceOnce(const std::string& path, std::string* bytes, std::string* error) {
  bytes->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = Reason(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *error = "is a directory";
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes->reserve(std::min<size_t>(static_cast<size_t>(st.st_size), kMaxSourceBytes + 1));
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      bytes->clear();
      *error = Reason(err);
      return false;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<size_t>(n) > kMaxSourceBytes) {
      close(fd);
      bytes->clear();
      *error =
          "larger than " + std::to_string(kMaxSourceBytes >> 20) + " MiB, the limit for one source";
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)};
}

SnapshotStore::~SnapshotStore() {
  for (int fd : m_fds) {
    if (fd >= 0) close(fd);
  }
  if (m_dir.empty()) return;
  for (size_t i = 0; i < m_count; ++i) unlink(PathOf(i).c_str());
  rmdir(m_dir.c_str());
  RemoveOnSignalDone(m_signalSlot);
}

bool SnapshotStore::Create(size_t count, std::string* error) {
  const char* tmp = getenv("TMPDIR");
  m_tmp = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  m_count = count;
  m_fds.assign(count, -1);
  // Every unnamed copy holds a descriptor for the run: the soft limit goes up to the hard
  // one, and three quarters of it are left to the rest of the run (the pages of a PNG or SVG
  // set stay open until they are put in place).
  struct rlimit limit {};
  rlim_t usable = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
      getrlimit(RLIMIT_NOFILE, &limit);
    }
    usable = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
  }
  m_maxFd = static_cast<int>(std::min<rlim_t>(usable / 4, INT_MAX));
  m_unnamed = !m_forceFolder && UnnamedFilesWork(m_tmp);
  return m_unnamed || MakeFolder(error);
}

bool SnapshotStore::MakeFolder(std::string* error) {
  std::string pattern = m_tmp + "/tarvel-print-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {  // mode 0700
    *error = "cannot make a private folder for the sources in " + m_tmp + ": " + Reason(errno);
    return false;
  }
  m_dir = pattern;
  m_signalSlot = RemoveOnSignal(m_dir, m_count);
  return true;
}

std::string SnapshotStore::PathOf(size_t index) const {
  return m_dir + "/" + std::to_string(index);
}

void SnapshotStore::Grow(size_t count) {
  count = std::max(count, m_count * 2);
  m_fds.resize(count, -1);
  if (!m_dir.empty()) {
    // The signal handler's list grows first, so that no copy is ever out of it.
    const int slot = RemoveOnSignal(m_dir, count);
    if (slot >= 0) {
      RemoveOnSignalDone(m_signalSlot);
      m_signalSlot = slot;
    }
  }
  m_count = count;
}

std::string SnapshotStore::Write(size_t index, std::string_view bytes, std::string* error) {
  assert(!m_tmp.empty() && "Write before Create");
  if (index >= m_count) Grow(index + 1);
  return m_unnamed ? WriteUnnamed(index, bytes, error) : WriteInFolder(index, bytes, error);
}

std::string SnapshotStore::WriteUnnamed(size_t index, std::string_view bytes, std::string* error) {
  const int fd = OpenUnnamed(m_tmp);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return WriteInFolder(index, bytes, error);
  if (fd >= m_maxFd) {
    close(fd);
    return WriteInFolder(index, bytes, error);
  }
  if (fd < 0 || !WriteAll(fd, bytes)) {
    *error = "cannot keep a copy of the source in " + m_tmp + ": " + Reason(errno);
    if (fd >= 0) close(fd);
    return {};
  }
  if (m_fds[index] >= 0) close(m_fds[index]);
  m_fds[index] = fd;
  return ReopenPath(fd);
}

std::string SnapshotStore::WriteInFolder(size_t index, std::string_view bytes, std::string* error) {
  if (m_dir.empty() && !MakeFolder(error)) return {};
  const std::string path = PathOf(index);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot keep a copy of the source in " + m_dir + ": " + Reason(errno);
    return {};
  }
  const bool written = WriteAll(fd, bytes);
  const int writeErrno = errno;
  if (close(fd) != 0 || !written) {
    *error = "cannot keep a copy of the source in " + m_dir + ": " +
             Reason(written ? errno : writeErrno);
    unlink(path.c_str());
    return {};
  }
  return path;
}

bool SnapshotsInFolderForTest() {
  const char* set = getenv("TARVEL_PRINT_TEST_SNAPSHOT_FOLDER");
  return set != nullptr && *set != '\0';
}

}  // namespace tarvel::print
