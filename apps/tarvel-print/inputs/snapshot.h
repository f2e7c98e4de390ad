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
// 4. The copies go when the store is destroyed or the process ends, however it ends.
//
// Where the copies are:
// - Each copy is an unnamed file (O_TMPFILE, mode 0600, not linkable) in $TMPDIR, or /tmp,
//   that the store keeps open; the module is handed "/proc/self/fd/N", which opens that file
//   again for reading. Nothing of it has a name, so nothing is left behind, not even by a
//   SIGKILL: the file vanishes with its last descriptor. Each such copy holds a descriptor
//   for the run; past a quarter of the limit of open files (raised to the hard limit) the
//   store uses the folder below for the rest, so that the module, the fonts and the pages
//   of an output keep room.
// - Where the file system of $TMPDIR has no unnamed files, or /proc is not there, the copies
//   are numbered files in a folder of their own (mode 0700, "tarvel-print-XXXXXX") under
//   $TMPDIR, removed at the end and on SIGINT, SIGTERM and SIGHUP; a SIGKILL leaves that
//   folder behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The private copies of a run's sources: unnamed files in $TMPDIR, or /tmp, else a folder
/// of their own there (see above).
class SnapshotStore {
 public:
  SnapshotStore() = default;
  ~SnapshotStore();  ///< closes the unnamed copies, removes the folder's
  SnapshotStore(const SnapshotStore&) = delete;
  SnapshotStore& operator=(const SnapshotStore&) = delete;

  /// Gets ready for the copies, `count` of them to begin with: finds whether unnamed files
  /// can be used, else makes the folder. False with `*error` on failure.
  bool Create(size_t count, std::string* error);
  /// Writes `bytes` as copy `index` (past the count, the store grows) and returns the path
  /// the module opens (readable by this user only); "" with `*error` when it cannot be
  /// written.
  std::string Write(size_t index, std::string_view bytes, std::string* error);
  /// The folder of the copies; "" while every copy is an unnamed file.
  const std::string& folder() const { return m_dir; }

  /// Puts every copy in the folder, as where unnamed files cannot be made (for the tests of
  /// that road). Call before Create.
  void UseFolder() { m_forceFolder = true; }

 private:
  std::string PathOf(size_t index) const;
  void Grow(size_t count);
  bool MakeFolder(std::string* error);
  std::string WriteUnnamed(size_t index, std::string_view bytes, std::string* error);
  std::string WriteInFolder(size_t index, std::string_view bytes, std::string* error);

  std::string m_tmp;       // $TMPDIR, or /tmp
  std::string m_dir;       // the folder, once made
  std::vector<int> m_fds;  // the unnamed copies, by index; -1 for none
  bool m_unnamed = false;  // unnamed files work here
  bool m_forceFolder = false;
  int m_maxFd = 0;  // unnamed copies only below this descriptor
  size_t m_count = 0;
  int m_signalSlot = -1;
};

/// A seam for the program's own tests: with TARVEL_PRINT_TEST_SNAPSHOT_FOLDER set, the
/// snapshots are files in a folder (UseFolder), as where unnamed files cannot be made, so
/// that a test can reach them at a pause (PauseForTest).
bool SnapshotsInFolderForTest();

}  // namespace tarvel::print
