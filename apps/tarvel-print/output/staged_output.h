// The files of one document are written where they cannot harm the old ones and put in
// place together, once complete.
//
// How a document replaces the old one:
// - One run at a time writes an output: Prepare takes an advisory lock (flock) on a hidden
//   file beside it (".NAME.tarvel-lock"), held until the commit is done or the run gives
//   up, and removed then. A second run waits for it a little (kLockWaitMs), then gives up
//   with "busy". Holding it, Prepare removes what a killed run (SIGKILL) left beside the
//   output: its hidden temporary names and folders.
// - Every file (the PDF, or each page of a PNG or SVG set) is written into an anonymous file
//   (O_TMPFILE) in the folder of its target. Until the commit nothing in that folder changes:
//   a failure, an interrupt or a kill leaves the old files as they were, and the anonymous
//   files vanish with the process.
// - Commit: every file is flushed to disk (a signal may still end the run meanwhile: nothing
//   has changed yet), then, with SIGINT, SIGTERM and SIGHUP held back, each is linked
//   beside its target under a hidden temporary name; only when all are linked are
//   they exchanged with their targets, one after the other (renameat2 RENAME_EXCHANGE: each
//   target is either the old file or the new one, and the old one stays under the hidden
//   name, so that a failure in the middle, a page turned into a folder say, puts every old
//   page back). An interrupt that comes before the first exchange ends the commit (it is
//   asked for between the files), after it none does. Then the old files and the pages of an
//   earlier, longer set that follow the new last page (NAME-0004.png, ... as long as they
//   exist) are removed. Only a kill during the exchanges themselves could leave a set of old
//   and new pages: a folder of pages (below) is replaced whole instead.
// - A folder of pages (-o DIR/): the new pages are written into a fresh hidden folder beside
//   DIR (".DIR.tarvel-XXXXXX"), and the commit swaps the two folders with one
//   RENAME_EXCHANGE, so that DIR holds the whole old set or the whole new one, even after a
//   kill; the old set is removed then. DIR may hold page files only (page-0001.png, ...): the
//   swap replaces all it holds.
// - A replaced file keeps the mode of the old one, a new one gets the umask's, unless
//   SetMode gives one (owner-only after a protected source). A target that is a symbolic
//   link is replaced at the file it points to; the link stays.
// - Where the folder's file system has no anonymous files, a hidden folder beside the target
//   (".NAME.tarvel-XXXXXX") holds them instead; it is removed on failure and on SIGINT,
//   SIGTERM and SIGHUP (a SIGKILL leaves it to the next run).
// - A PDF target that exists and is not a regular file (a device such as /dev/full, a named
//   pipe) cannot be replaced: it is written straight into, every write checked.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tarvel::print {

/// How long a run waits for another one writing the same output, in milliseconds.
constexpr int kLockWaitMs = 2000;

/// What a StagedOutput writes.
enum class StagedShape {
  kDocument,   ///< one file, the target
  kPageFiles,  ///< pages named after the target (NumberedPagePath), beside it
  kPageFolder  ///< pages named after the target, alone in the target's folder
};

/// The new files of one document until they replace the old ones.
///
/// Use:
/// 1. `Prepare(target, shape, pages, &error)`.
/// 2. `OpenFile(page)` for each file, as CairoOptions::openFile: the device writes into it.
/// 3. `Commit(&error)` when the device has finished without error; otherwise destroy it
///    (or `Abandon()`): the old files stay as they were.
class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();  ///< abandons what was not committed
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  /// Gets ready for `target` (the PDF) or, for pages, for the page files named after it
  /// (NumberedPagePath), `pages` of them. False with `*error` (a reason to follow "TARGET: ")
  /// when the target cannot be replaced, another run holds it, or the pages cannot all be
  /// open at once.
  bool Prepare(const std::string& target, StagedShape shape, int pages, std::string* error);

  /// The permissions (0 to 0777) of the new files, whatever the old ones had; a folder of
  /// pages gets them with search permission where they allow reading. Call before Prepare.
  void SetMode(int mode) { m_mode = mode; }

  /// A descriptor for the file of `page` (from 1; 0 for the PDF), or -1 with errno set. It
  /// stays open until Commit or Abandon. Safe to call from several threads.
  int OpenFile(int page);

  /// Puts the files in place as described above. False with `*error` (a reason to follow
  /// "TARGET: "); the old files are then as they were.
  bool Commit(std::string* error);

  /// Drops the new files; the old ones are untouched.
  void Abandon();

  /// Writes the new files into the hidden folder even where anonymous files would do, as on
  /// a file system without them (for the tests of that road). Call before Prepare.
  void UseHiddenFolder() { m_forceHidden = true; }

 private:
  struct File {
    int page = 0;
    int fd = -1;
    std::string target;  // the path that is replaced (symbolic links resolved)
    std::string staged;  // the named file in the hidden folder, when there is one
    std::string linked;  // the temporary name during a commit
  };
  std::string TargetOf(int page) const;
  bool OpenHiddenFolder(const std::string& near);
  bool TakeLock(std::string* error);
  void ReleaseLock();
  bool CommitFiles(std::string* error);
  bool CommitFolder(std::string* error);

  std::mutex m_mutex;
  std::string m_target;
  StagedShape m_shape = StagedShape::kDocument;
  bool m_direct = false;  // a target that is not a regular file: written into
  int m_pages = 0;
  int m_mode = -1;
  std::vector<File> m_files;
  std::string m_hidden;  // the hidden folder ("" when not used); for kPageFolder the fresh one
  std::string m_folder;  // kPageFolder: the folder replaced (symbolic links resolved)
  int m_signalSlot = -1;
  int m_lockFd = -1;
  int m_lockSlot = -1;
  std::string m_lockPath;
  bool m_done = false;
  bool m_forceHidden = false;
};

}  // namespace tarvel::print
