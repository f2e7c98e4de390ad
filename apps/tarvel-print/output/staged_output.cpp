// Writing a document's files aside and putting them in place together.
#include "apps/tarvel-print/output/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "apps/tarvel-print/signals.h"
#include "platform/cairo_device.h"

namespace tarvel::print {

namespace {

constexpr const char kHiddenMark[] = ".tarvel-";  // .NAME.tarvel-SUFFIX

std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to `path` replaces: the end of its symbolic links when it exists.
std::string Resolved(const std::string& path) {
  char real[PATH_MAX];
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), real)) {
    return real;
  }
  return path;
}

bool SyncFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

// How many descriptors the process has open (0 when /proc cannot tell).
size_t OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  size_t n = 0;
  while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.' ? 1 : 0;
  closedir(dir);
  return n > 0 ? n - 1 : 0;  // not the one that reads the folder
}

// The file systems that have no anonymous files say so with one of these.
bool NoAnonymousFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Whether `name` is a page of the set numbered after `pattern` (NAME-0001.png, NAME-12345.png).
bool IsPageName(const std::string& pattern, const std::string& name) {
  const std::string zero = NameOf(tarvel::dev::NumberedPagePath(pattern, 0));
  const size_t at = zero.rfind("-0000");
  if (at == std::string::npos) return false;
  const std::string prefix = zero.substr(0, at + 1), suffix = zero.substr(at + 5);
  if (name.size() < prefix.size() + 4 + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::string digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Removes the regular files in `dir`, then `dir` when that leaves it empty.
void RemoveFolderOfFiles(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string path = dir + "/" + entry->d_name;
      struct stat st {};
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Removes from `dir` what runs killed on their way left of an output: the hidden names
// ".BASE.tarvel-SUFFIX" whose BASE `ours` accepts and whose SUFFIX is a process id (a file
// linked during a commit) or mkdtemp's six characters (a folder of new pages); only what
// this user owns. The caller holds the output's lock, so no living run owns them.
template <typename Accept>
void RemoveLeftovers(const std::string& dir, const Accept& ours) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    const size_t mark = name.rfind(kHiddenMark);
    if (name[0] != '.' || mark == std::string::npos || mark < 2) continue;
    const std::string suffix = name.substr(mark + strlen(kHiddenMark));
    const bool pid = !suffix.empty() && suffix.find_first_not_of("0123456789") == std::string::npos;
    if (!pid && suffix.size() != 6) continue;
    if (suffix == "lock" || !ours(name.substr(1, mark - 1))) continue;
    found.push_back(dir + "/" + name);
  }
  closedir(d);
  for (const std::string& path : found) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
    if (S_ISREG(st.st_mode)) {
      unlink(path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
      RemoveFolderOfFiles(path);
    }
  }
}

// Whether the folder `dir` holds only page files of a set named after `pattern` (of either
// kind); `*other` names the first entry that is not one.
bool HoldsOnlyPages(const std::string& dir, const std::string& pattern, std::string* other) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return true;  // said when it is opened
  const std::string stem = pattern.substr(0, pattern.find_last_of('.'));
  bool only = true;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const bool regular = lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || !(IsPageName(stem + ".png", name) || IsPageName(stem + ".svg", name))) {
      *other = name;
      only = false;
      break;
    }
  }
  closedir(d);
  return only;
}

// renameat2 with `flags`; where the file system cannot do it (EINVAL, ENOSYS), -1 with errno
// EOPNOTSUPP, so that the caller falls back on plain renames.
int Rename2(const std::string& from, const std::string& to, unsigned flags) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return 0;
  if (errno == EINVAL || errno == ENOSYS) errno = EOPNOTSUPP;
  return -1;
}

// A folder's permissions for files of `mode`: search where reading is allowed.
mode_t FolderMode(int mode) {
  return static_cast<mode_t>(mode) | ((static_cast<mode_t>(mode) & 0444) >> 2) | 0700;
}

}  // namespace

StagedOutput::~StagedOutput() { Abandon(); }

std::string StagedOutput::TargetOf(int page) const {
  return m_shape == StagedShape::kDocument ? m_target
                                           : tarvel::dev::NumberedPagePath(m_target, page);
}

bool StagedOutput::TakeLock(std::string* error) {
  std::string near;  // the name the lock goes beside
  if (m_shape == StagedShape::kPageFolder) {
    near = m_folder;
  } else if (m_shape == StagedShape::kDocument) {
    near = Resolved(m_target);
  } else {
    near = m_target;
  }
  const std::string dir = DirOf(near), base = NameOf(near);
  const std::string path = dir + "/." + base + kHiddenMark + "lock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  for (;;) {
    // Read-only is enough for flock, and opens a lock file that another user made too.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      *error = strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removed the file when it was done: a lock on that one is no lock.
      struct stat held {
      }, named{};
      if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        m_lockFd = fd;
        m_lockPath = path;
        break;
      }
      close(fd);
      continue;
    }
    const int err = errno;
    close(fd);
    if (err != EWOULDBLOCK) {
      *error = strerror(err);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "busy: another run of tarvel-print is writing it (waited " +
               std::to_string(kLockWaitMs / 1000) + " s); try again when it is done";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_lockSlot = RemoveFileOnSignal(m_lockPath);
  // What killed runs left beside this output.
  if (m_shape == StagedShape::kPageFolder) {
    RemoveLeftovers(dir, [&](const std::string& b) { return b == base; });
  } else if (m_shape == StagedShape::kDocument) {
    RemoveLeftovers(dir, [&](const std::string& b) { return b == base; });
  } else {
    RemoveLeftovers(dir, [&](const std::string& b) { return IsPageName(base, b); });
  }
  return true;
}

void StagedOutput::ReleaseLock() {
  if (m_lockFd < 0) return;
  unlink(m_lockPath.c_str());  // before the lock goes: a waiter then sees the file is gone
  close(m_lockFd);
  m_lockFd = -1;
  RemoveOnSignalDone(m_lockSlot);
  m_lockSlot = -1;
}

bool StagedOutput::Prepare(const std::string& target, StagedShape shape, int pages,
                           std::string* error) {
  m_target = target;
  m_shape = shape;
  const bool pageSet = shape != StagedShape::kDocument;
  m_pages = pageSet ? pages : 1;
  struct stat st {};
  if (shape == StagedShape::kPageFolder) {
    // The folder as given may be a link to the real one, which is the one replaced.
    m_folder = Resolved(DirOf(target));
    if (lstat(m_folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      *error = "is not a folder";
      return false;
    }
  } else {
    for (int page = pageSet ? 1 : 0; page <= (pageSet ? pages : 0); ++page) {
      const std::string name = TargetOf(page);
      if (stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
      if (S_ISDIR(st.st_mode)) {
        *error = pageSet ? "page file " + name + " is a folder" : "is a folder";
        return false;
      }
      if (pageSet) {
        *error = "page file " + name + " is not a regular file, and page sets replace files";
        return false;
      }
      m_direct = true;  // a device or a pipe: written into
    }
  }
  // Every page file stays open until the commit: make room for them, beside the descriptors
  // the run holds already (the source snapshots among them) and a reserve for the rest.
  const size_t open = pageSet ? OpenDescriptors() : 0;
  const rlim_t needed = static_cast<rlim_t>(m_pages) + open + 64;
  struct rlimit limit {};
  if (pageSet && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < needed) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
      *error = std::to_string(m_pages) + " pages need as many open files, beside the " +
               std::to_string(open) + " open already; more than the limit of " +
               std::to_string(limit.rlim_max) + " (ulimit -n): print them to a PDF, or in parts";
      return false;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (!m_direct && !TakeLock(error)) return false;
  if (shape == StagedShape::kPageFolder) {
    std::string other;
    if (!HoldsOnlyPages(m_folder, NameOf(target), &other)) {
      *error = "holds " + other +
               ", which is no page: a folder of pages is replaced whole, so it may hold "
               "pages only";
      return false;
    }
    std::string pattern = DirOf(m_folder) + "/." + NameOf(m_folder) + kHiddenMark + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = strerror(errno);
      return false;
    }
    m_hidden = pattern;
    m_signalSlot = RemoveOnSignal(m_hidden, static_cast<size_t>(m_pages) + 1);
    // The new folder takes the old one's permissions, else the umask's, unless a mode says.
    mode_t folderMode = 0;
    if (m_mode >= 0) {
      folderMode = FolderMode(m_mode);
    } else if (stat(m_folder.c_str(), &st) == 0) {
      folderMode = st.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      folderMode = 0777 & ~mask;
    }
    chmod(m_hidden.c_str(), folderMode);
  }
  // The first file now, so that an unwritable folder is told before any page is drawn.
  if (OpenFile(pageSet ? 1 : 0) < 0) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

bool StagedOutput::OpenHiddenFolder(const std::string& near) {
  std::string pattern = DirOf(near) + "/." + NameOf(near) + kHiddenMark + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  m_hidden = pattern;
  m_signalSlot = RemoveOnSignal(m_hidden, static_cast<size_t>(m_pages) + 1);
  return true;
}

int StagedOutput::OpenFile(int page) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (File& f : m_files) {
    if (f.page == page) return f.fd;  // opened ahead by Prepare
  }
  File f;
  f.page = page;
  const mode_t created = m_mode >= 0 ? static_cast<mode_t>(m_mode) : 0666;
  if (m_shape == StagedShape::kPageFolder) {
    // Named by number until the commit, so that a signal finds them (RemoveOnSignal).
    f.target = m_folder + "/" + NameOf(TargetOf(page));
    f.staged = m_hidden + "/" + std::to_string(page);
    f.fd = open(f.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
  } else if (m_direct) {
    f.target = Resolved(TargetOf(page));
    f.fd = open(f.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } else {
    f.target = Resolved(TargetOf(page));
    if (m_hidden.empty() && m_forceHidden && !OpenHiddenFolder(f.target)) return -1;
    if (m_hidden.empty()) {
      f.fd = open(DirOf(f.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, created);
      if (f.fd < 0 && NoAnonymousFiles(errno) && !OpenHiddenFolder(f.target)) return -1;
    }
    if (f.fd < 0 && !m_hidden.empty()) {
      f.staged = m_hidden + "/" + std::to_string(page);
      f.fd = open(f.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
    }
  }
  if (f.fd < 0) return -1;
  // Exactly the mode asked for, whatever the umask takes away.
  if (m_mode >= 0 && !m_direct) fchmod(f.fd, static_cast<mode_t>(m_mode));
  m_files.push_back(f);
  return f.fd;
}

bool StagedOutput::Commit(std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_done) return true;
  if (m_direct) {
    for (File& f : m_files) {
      // A device or pipe may have no flush to disk (EINVAL); a failed close is an error.
      if (fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS) {
        *error = strerror(errno);
        return false;
      }
      const int fd = f.fd;
      f.fd = -1;
      if (close(fd) != 0) {
        *error = strerror(errno);
        return false;
      }
    }
    m_done = true;
    return true;
  }
  if (m_shape != StagedShape::kDocument) {
    for (int page = 1; page <= m_pages; ++page) {
      bool found = false;
      for (const File& f : m_files) found = found || f.page == page;
      if (!found) {
        *error = "page " + std::to_string(page) + " was not written";
        return false;
      }
    }
  }
  // Each of them flushes the files to disk first, which an interrupt may still cut short
  // (on a busy disk that takes seconds); then, with the signals held, puts them in place,
  // after which the run has done what it was asked, and a signal cannot undo that.
  const bool committed =
      m_shape == StagedShape::kPageFolder ? CommitFolder(error) : CommitFiles(error);
  if (!committed) return false;
  m_done = true;
  Abandon();  // the hidden folder, now empty, and the lock
  return true;
}

bool StagedOutput::CommitFiles(std::string* error) {
  auto fail = [&](int err) {
    *error = err == ECANCELED ? "interrupted" : strerror(err);
    return false;
  };
  // Flushed to disk before anything is replaced. A set of pages is flushed with one
  // syncfs, which costs one wait where a flush per page would cost one each.
  if (m_files.size() > 1 && syncfs(m_files.front().fd) != 0) return fail(errno);
  for (File& f : m_files) {
    if (m_files.size() == 1 && fsync(f.fd) != 0) return fail(errno);
    if (m_mode < 0) {
      struct stat old {};
      if (stat(f.target.c_str(), &old) == 0) fchmod(f.fd, old.st_mode & 07777);
    }
  }
  SignalsHeld held;  // from here the commit is not cut short in its middle
  // Link all, then exchange all: the window where a kill could mix old and new is the
  // exchanges. Until the first one, an interrupt that waits ends the commit.
  auto unlinkLinked = [&] {
    for (File& f : m_files) {
      if (!f.linked.empty() && f.staged.empty()) unlink(f.linked.c_str());
      f.linked.clear();
    }
  };
  for (File& f : m_files) {
    if (SignalPending()) {
      unlinkLinked();
      return fail(ECANCELED);
    }
    if (!f.staged.empty()) {
      f.linked = f.staged;
      continue;
    }
    const std::string linked =
        DirOf(f.target) + "/." + NameOf(f.target) + kHiddenMark + std::to_string(getpid());
    unlink(linked.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        linkat(f.fd, "", AT_FDCWD, linked.c_str(), AT_EMPTY_PATH) != 0) {
      const int err = errno;
      unlinkLinked();
      return fail(err);
    }
    f.linked = linked;
  }
  if (SignalPending()) {
    unlinkLinked();
    return fail(ECANCELED);
  }
  // Each file takes its target's place; the old one moves to the hidden name, so that a
  // failure puts back every page exchanged so far.
  enum class Done { kNothing, kExchanged, kNew };
  std::vector<Done> done(m_files.size(), Done::kNothing);
  auto undo = [&](size_t upTo) {
    for (size_t k = 0; k < upTo; ++k) {
      File& f = m_files[k];
      if (done[k] == Done::kExchanged) {
        Rename2(f.linked, f.target, RENAME_EXCHANGE);
      } else if (done[k] == Done::kNew) {
        rename(f.target.c_str(), f.linked.c_str());
      }
    }
    unlinkLinked();
  };
  for (size_t k = 0; k < m_files.size(); ++k) {
    File& f = m_files[k];
    struct stat old {};
    const bool exists = lstat(f.target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
      undo(k);
      *error = (m_shape == StagedShape::kDocument ? std::string() : f.target + ": ") +
               (S_ISDIR(old.st_mode) ? "is a folder" : "is not a regular file") +
               " now; every file is left as it was";
      return false;
    }
    if (exists && Rename2(f.linked, f.target, RENAME_EXCHANGE) == 0) {
      done[k] = Done::kExchanged;
      // What went to the hidden name must be the file looked at, not a folder put there
      // meanwhile.
      if (lstat(f.linked.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        undo(k + 1);
        *error = f.target +
                 ": replaced by something else during the run; every file is "
                 "left as it was";
        return false;
      }
      continue;
    }
    if (exists && errno != EOPNOTSUPP) {
      const int err = errno;
      undo(k);
      return fail(err);
    }
    // No target, or no exchange on this file system: a plain rename, atomic per file.
    if (rename(f.linked.c_str(), f.target.c_str()) != 0) {
      const int err = errno;
      undo(k);
      return fail(err);
    }
    done[k] = Done::kNew;
  }
  for (size_t k = 0; k < m_files.size(); ++k) {
    File& f = m_files[k];
    if (done[k] == Done::kExchanged) unlink(f.linked.c_str());  // the old file
    f.linked.clear();
    f.staged.clear();
    close(f.fd);  // flushed to disk above: nothing is left to fail
    f.fd = -1;
  }
  if (m_shape == StagedShape::kPageFiles) {
    // Pages of an earlier, longer set would read as part of this one.
    for (int page = m_pages + 1;; ++page) {
      struct stat st {};
      const std::string name = TargetOf(page);
      if (lstat(name.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) break;
      unlink(name.c_str());
    }
  }
  IgnoreSignalsFromNowOn();  // in place: see Commit
  SyncFolder(DirOf(Resolved(TargetOf(m_shape == StagedShape::kDocument ? 0 : 1))));
  return true;
}

bool StagedOutput::CommitFolder(std::string* error) {
  // A failure removes the new files at once, whatever their names by then: a signal held
  // meanwhile ends the program as soon as the commit returns.
  auto removeNew = [&] {
    for (File& f : m_files) {
      if (f.fd >= 0) close(f.fd);
      f.fd = -1;
      if (!f.staged.empty()) unlink(f.staged.c_str());
      f.staged.clear();
    }
    rmdir(m_hidden.c_str());
    return false;
  };
  auto fail = [&](int err) {
    *error = err == ECANCELED ? "interrupted" : strerror(err);
    return removeNew();
  };
  if (m_files.empty() || syncfs(m_files.front().fd) != 0)
    return fail(m_files.empty() ? EIO : errno);
  SignalsHeld held;  // from here the commit is not cut short in its middle
  // The numbered files take their page names inside the new folder, which no one sees yet.
  for (File& f : m_files) {
    if (SignalPending()) return fail(ECANCELED);
    const std::string named = m_hidden + "/" + NameOf(f.target);
    if (rename(f.staged.c_str(), named.c_str()) != 0) return fail(errno);
    f.staged = named;
    close(f.fd);
    f.fd = -1;
  }
  SyncFolder(m_hidden);
  if (SignalPending()) return fail(ECANCELED);
  struct stat st {};
  if (lstat(m_folder.c_str(), &st) == 0) {
    std::string other;
    if (!S_ISDIR(st.st_mode)) {
      *error = "is no folder any more; it is left as it was";
      return removeNew();
    }
    if (!HoldsOnlyPages(m_folder, NameOf(m_target), &other)) {
      *error = "now holds " + other + ", which is no page; it is left as it was";
      return removeNew();
    }
    if (Rename2(m_hidden, m_folder, RENAME_EXCHANGE) != 0) {
      if (errno != EOPNOTSUPP) return fail(errno);
      // No exchange here: the old folder steps aside, then the new one takes its name.
      if (rename(m_folder.c_str(), (m_hidden + ".old").c_str()) != 0) return fail(errno);
      if (rename(m_hidden.c_str(), m_folder.c_str()) != 0) {
        const int err = errno;
        rename((m_hidden + ".old").c_str(), m_folder.c_str());
        return fail(err);
      }
      if (rename((m_hidden + ".old").c_str(), m_hidden.c_str()) != 0) m_hidden += ".old";
    }
  } else if (Rename2(m_hidden, m_folder, RENAME_NOREPLACE) != 0) {
    if (errno != EOPNOTSUPP || rename(m_hidden.c_str(), m_folder.c_str()) != 0) {
      return fail(errno);
    }
    m_hidden.clear();
  } else {
    m_hidden.clear();
  }
  IgnoreSignalsFromNowOn();  // in place: see Commit
  SyncFolder(DirOf(m_folder));
  // The old set is where the new one was written: its pages go, then the folder (which
  // stays, with what else it holds, should anything else have come into it).
  for (File& f : m_files) f.staged.clear();
  if (!m_hidden.empty()) {
    const std::string stem = NameOf(m_target).substr(0, NameOf(m_target).find_last_of('.'));
    if (DIR* d = opendir(m_hidden.c_str())) {
      std::vector<std::string> pages;
      while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (IsPageName(stem + ".png", name) || IsPageName(stem + ".svg", name)) {
          pages.push_back(m_hidden + "/" + name);
        }
      }
      closedir(d);
      for (const std::string& page : pages) unlink(page.c_str());
    }
    rmdir(m_hidden.c_str());
  }
  m_hidden.clear();
  return true;
}

void StagedOutput::Abandon() {
  for (File& f : m_files) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    if (!f.staged.empty()) unlink(f.staged.c_str());
  }
  m_files.clear();
  if (!m_hidden.empty()) rmdir(m_hidden.c_str());
  m_hidden.clear();
  RemoveOnSignalDone(m_signalSlot);
  m_signalSlot = -1;
  ReleaseLock();
}

}  // namespace tarvel::print
