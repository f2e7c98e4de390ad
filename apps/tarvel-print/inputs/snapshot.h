// Source snapshots: each source of a run is read once, whatever kind of file it is, and the
// module reads a private copy of that reading. So the counting pass and the drawing pass see
// the same bytes even when the file changes or goes away meanwhile, and a named pipe or a
// device is read only once.
//
// Use:
// 1. `ReadSourceOnce(path, &bytes, &error)` reads the source (at most kMaxSourceBytes).
// 2. Look at or change the bytes before the module sees them.
// 3. `SnapshotStore::Write(index, bytes)` gives the path of the private copy, which the
//    module is handed in place of the source's path.
// 4. The store removes its copies and its folder when it is destroyed, and a signal
//    (SIGINT, SIGTERM, SIGHUP) removes them too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::print {

/// The largest source read, in bytes (64 MiB). The largest real POU sources are a few
/// hundred kilobytes; the limit keeps an endless input (/dev/zero, a pipe that never ends)
/// from filling memory.
constexpr size_t kMaxSourceBytes = size_t{64} << 20;

/// Reads all of `path` once into `*bytes`: a regular file, a named pipe (read until its
/// writer closes it), a character device. False with `*error` (the reason alone, for a
/// message after "FILE: ") when it cannot be opened or read, is a directory, or holds more
/// than kMaxSourceBytes.
bool ReadSourceOnce(const std::string& path, std::string* bytes, std::string* error);

/// Which file a path names (symbolic links followed), to tell the output from the sources.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file at `path`; nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

/// The private copies of a run's sources, in a folder of their own (mode 0700) under
/// $TMPDIR, or /tmp.
class SnapshotStore {
 public:
  SnapshotStore() = default;
  ~SnapshotStore();  ///< removes the copies and the folder
  SnapshotStore(const SnapshotStore&) = delete;
  SnapshotStore& operator=(const SnapshotStore&) = delete;

  /// Makes the folder for the copies of `count` sources. False with `*error` on failure.
  bool Create(size_t count, std::string* error);
  /// Writes `bytes` as the copy of source `index` (below the count) and returns its path
  /// (readable by this user only); "" with `*error` when it cannot be written.
  std::string Write(size_t index, std::string_view bytes, std::string* error);
  /// The folder of the copies ("" before Create).
  const std::string& folder() const { return m_dir; }

 private:
  std::string PathOf(size_t index) const;

  std::string m_dir;
  size_t m_count = 0;
  int m_signalSlot = -1;
};

}  // namespace tarvel::print
