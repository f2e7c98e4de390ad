// Writing a document's files aside and putting them in place together.
#include "apps/tarvel-print/output/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "apps/tarvel-print/signals.h"
#include "platform/cairo_device.h"

namespace tarvel::print {

namespace {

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

}  // namespace

StagedOutput::~StagedOutput() { Abandon(); }

std::string StagedOutput::TargetOf(int page) const {
  return m_pageSet ? tarvel::dev::NumberedPagePath(m_target, page) : m_target;
}

bool StagedOutput::Prepare(const std::string& target, bool pageSet, int pages, std::string* error) {
  m_target = target;
  m_pageSet = pageSet;
  m_pages = pageSet ? pages : 1;
  struct stat st {};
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
  // The first file now, so that an unwritable folder is told before any page is drawn.
  if (OpenFile(pageSet ? 1 : 0) < 0) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

bool StagedOutput::OpenHiddenFolder(const std::string& near) {
  std::string pattern = DirOf(near) + "/." + NameOf(near) + ".tarvel-XXXXXX";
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
  f.target = Resolved(TargetOf(page));
  if (m_direct) {
    f.fd = open(f.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } else {
    if (m_hidden.empty() && m_forceHidden && !OpenHiddenFolder(f.target)) return -1;
    if (m_hidden.empty()) {
      f.fd = open(DirOf(f.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (f.fd < 0 && NoAnonymousFiles(errno) && !OpenHiddenFolder(f.target)) return -1;
    }
    if (f.fd < 0 && !m_hidden.empty()) {
      f.staged = m_hidden + "/" + std::to_string(page);
      f.fd = open(f.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
  }
  if (f.fd < 0) return -1;
  m_files.push_back(f);
  return f.fd;
}

bool StagedOutput::Commit(std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_done) return true;
  auto fail = [&](const std::string& what, int err) {
    *error = what + strerror(err);
    return false;
  };
  if (m_direct) {
    for (File& f : m_files) {
      // A device or pipe may have no flush to disk (EINVAL); a failed close is an error.
      if (fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS) return fail("", errno);
      const int fd = f.fd;
      f.fd = -1;
      if (close(fd) != 0) return fail("", errno);
    }
    m_done = true;
    return true;
  }
  if (m_pageSet) {
    for (int page = 1; page <= m_pages; ++page) {
      bool found = false;
      for (const File& f : m_files) found = found || f.page == page;
      if (!found) {
        *error = "page " + std::to_string(page) + " was not written";
        return false;
      }
    }
  }
  SignalsHeld held;  // from here the commit is not cut short by an interrupt
  // Flushed to disk before anything is replaced. A set of pages is flushed with one
  // syncfs, which costs one wait where a flush per page would cost one each.
  if (m_files.size() > 1 && syncfs(m_files.front().fd) != 0) return fail("", errno);
  for (File& f : m_files) {
    if (m_files.size() == 1 && fsync(f.fd) != 0) return fail("", errno);
    struct stat old {};
    if (stat(f.target.c_str(), &old) == 0) fchmod(f.fd, old.st_mode & 07777);
  }
  // Link all, then rename all: the window where a kill could mix old and new is the renames.
  auto unlinkLinked = [&] {
    for (File& f : m_files) {
      if (!f.linked.empty() && f.staged.empty()) unlink(f.linked.c_str());
      f.linked.clear();
    }
  };
  for (File& f : m_files) {
    if (!f.staged.empty()) {
      f.linked = f.staged;
      continue;
    }
    const std::string linked =
        DirOf(f.target) + "/." + NameOf(f.target) + ".tarvel-" + std::to_string(getpid());
    unlink(linked.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        linkat(f.fd, "", AT_FDCWD, linked.c_str(), AT_EMPTY_PATH) != 0) {
      const int err = errno;
      unlinkLinked();
      return fail("", err);
    }
    f.linked = linked;
  }
  for (File& f : m_files) {
    if (rename(f.linked.c_str(), f.target.c_str()) != 0) {
      const int err = errno;
      unlinkLinked();
      return fail("", err);
    }
    f.linked.clear();
    f.staged.clear();
  }
  for (File& f : m_files) {
    close(f.fd);  // flushed to disk above: nothing is left to fail
    f.fd = -1;
  }
  if (m_pageSet) {
    // Pages of an earlier, longer set would read as part of this one.
    for (int page = m_pages + 1;; ++page) {
      struct stat st {};
      const std::string name = TargetOf(page);
      if (lstat(name.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) break;
      unlink(name.c_str());
    }
  }
  SyncFolder(DirOf(Resolved(TargetOf(m_pageSet ? 1 : 0))));
  m_done = true;
  Abandon();  // the hidden folder, now empty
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
}

}  // namespace tarvel::print
