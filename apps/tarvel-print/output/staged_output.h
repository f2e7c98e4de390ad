// The files of one document are written where they cannot harm the old ones and put in
// place together, once complete.
//
// How a document replaces the old one:
// - Every file (the PDF, or each page of a PNG or SVG set) is written into an anonymous file
//   (O_TMPFILE) in the folder of its target. Until the commit nothing in that folder changes:
//   a failure, an interrupt or a kill leaves the old files as they were, and the anonymous
//   files vanish with the process.
// - Commit, with SIGINT, SIGTERM and SIGHUP held back: every file is flushed to disk, then
//   linked beside its target under a hidden temporary name; only when all are linked are
//   they renamed over their targets, one after the other (a rename is atomic, so each target
//   is either the old file or the new one). Then the pages of an earlier, longer set that
//   follow the new last page (NAME-0004.png, NAME-0005.png, ... as long as they exist) are
//   removed, so that the set holds the new pages alone. Only a kill during the renames
//   themselves (microseconds) could leave a set of old and new pages.
// - A replaced file keeps the mode of the old one. A target that is a symbolic link is
//   replaced at the file it points to; the link stays.
// - Where the folder's file system has no anonymous files, a hidden folder beside the target
//   (".NAME.tarvel-XXXXXX") holds them instead; it is removed on failure and on SIGINT,
//   SIGTERM and SIGHUP (a SIGKILL leaves it behind).
// - A PDF target that exists and is not a regular file (a device such as /dev/full, a named
//   pipe) cannot be replaced: it is written straight into, every write checked.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tarvel::print {

/// The new files of one document until they replace the old ones.
///
/// Use:
/// 1. `Prepare(target, pageSet, pages, &error)`.
/// 2. `OpenFile(page)` for each file, as CairoOptions::openFile: the device writes into it.
/// 3. `Commit(&error)` when the device has finished without error; otherwise destroy it
///    (or `Abandon()`): the old files stay as they were.
class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();  ///< abandons what was not committed
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  /// Gets ready for `target` (the PDF) or, with `pageSet`, for the page files named after it
  /// (NumberedPath), `pages` of them. False with `*error` (a reason to follow "TARGET: ")
  /// when the target cannot be replaced or the pages cannot all be open at once.
  bool Prepare(const std::string& target, bool pageSet, int pages, std::string* error);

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

  std::mutex m_mutex;
  std::string m_target;
  bool m_pageSet = false;
  bool m_direct = false;  // a target that is not a regular file: written into
  int m_pages = 0;
  std::vector<File> m_files;
  std::string m_hidden;  // the hidden folder ("" when not used)
  int m_signalSlot = -1;
  bool m_done = false;
  bool m_forceHidden = false;
};

}  // namespace tarvel::print
