// The temporary folder, temporary file names, CopyFileA's atomic replacement and the
// file layer's step hook.
#include "platform/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/env_scope.h"
#include "support/file_faults.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

using tarvel::FileStep;
using tarvel::testing::EnvScope;
using tarvel::testing::FileFaults;
using tarvel::testing::FileStepName;
using tarvel::testing::RandomBytes;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::TempDir;

// Gives the permission bits together with set-user-ID, set-group-ID and sticky. It follows
// symbolic links, and a path that cannot be examined gives 0, the same as a file without
// permissions.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(PlatformFileServices, TempPathFromTmpdirWithATrailingSeparator) {
  struct Row {
    const char* tmpdir;  // null: unset
    const char* path;
  } rows[] = {
      {nullptr, "/tmp/"},
      {"", "/tmp/"},
      {"/var/x", "/var/x/"},
      {"/var/x/", "/var/x/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tmpdir ? r.tmpdir : "(unset)");
    EnvScope env("TMPDIR", r.tmpdir);
    char buffer[5001] = {};
    // The length a successful call returns leaves out the terminating zero: 5 for "/tmp/".
    const DWORD length = static_cast<DWORD>(strlen(r.path));
    EXPECT_EQ(GetTempPathA(5000, buffer), length);
    EXPECT_STREQ(buffer, r.path);
    // Too small a buffer: the size needed, zero included, and nothing written.
    char small[4] = {'z', 'z', 'z', 'z'};
    // The size passed is one short, as it has no place for the zero: for "/tmp/" 5 is passed and 6
    // comes back. A result above the size passed therefore tells the caller that the buffer was
    // not filled.
    EXPECT_EQ(GetTempPathA(length, small), length + 1);
    EXPECT_EQ(small[0], 'z');
  }
}

TEST(PlatformFileServices, TempFileNameCreatesANewEmptyPrivateFile) {
  TempDir dir;
  char a[MAX_PATH] = {}, b[MAX_PATH] = {};
  // The number 0 asks the function to choose one itself and to create the file, so that the name
  // is reserved when the call returns.
  UINT na = GetTempFileNameA(dir.path().c_str(), "", 0, a);
  // The folder is the same but ends in a slash; the pattern below accepts just one slash before
  // the name, so none may be doubled.
  UINT nb = GetTempFileNameA((dir.path() + "/").c_str(), "", 0, b);
  ASSERT_NE(na, 0u);
  ASSERT_NE(nb, 0u);
  EXPECT_NE(std::string(a), std::string(b));
  for (const char* name : {a, b}) {
    SCOPED_TRACE(name);
    // With an empty prefix the name is the number alone, in one to four upper-case hexadecimal
    // digits without padding.
    EXPECT_TRUE(std::regex_match(name, std::regex(dir.path() + "/[0-9A-F]{1,4}\\.TMP")));
    EXPECT_EQ(ReadFileBytes(name), "");
    EXPECT_EQ(ModeOf(name), 0600u);
  }
  // A given number only builds the name; the prefix keeps three bytes.
  char c[MAX_PATH] = {};
  // The number is cut to its low 16 bits, so 0x11A2B becomes 0x1A2B in both the result and the
  // name, and "abcdef" becomes "abc".
  EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "abcdef", 0x11A2B, c), 0x1A2Bu);
  EXPECT_EQ(std::string(c), dir.path() + "/abc1A2B.TMP");
  // Only the two files made with number 0 exist; the call with a given number created none.
  EXPECT_EQ(dir.Names().size(), 2u);
}

TEST(PlatformFileServices, TempFileNameNeverTakesOverAnExistingName) {
  TempDir dir;
  char name[MAX_PATH] = {};
  // The number chosen here shows where the search stands, which lets the test occupy the numbers
  // that follow it.
  UINT first = GetTempFileNameA(dir.path().c_str(), "t", 0, name);
  ASSERT_NE(first, 0u);
  // The next numbers are taken: one by a file, one by a symbolic link to a file that must
  // not come to exist.
  unsigned next = first % 0xFFFF + 1;
  // The step wraps from 0xFFFF to 1 and skips 0, which would ask for a free number instead of
  // building a name: 0xFFFE gives 0xFFFF, and 0xFFFF gives 1.
  unsigned after = next % 0xFFFF + 1;
  char taken[MAX_PATH], linked[MAX_PATH];
  GetTempFileNameA(dir.path().c_str(), "t", next, taken);
  GetTempFileNameA(dir.path().c_str(), "t", after, linked);
  // Write takes a name inside the folder, so the pointer skips the folder's path and the slash
  // after it.
  dir.Write(taken + dir.path().size() + 1, "keep");
  // The link dangles. Creating a file through it would make "victim" appear, so the name must be
  // claimed in a way that refuses an existing link.
  ASSERT_EQ(symlink(dir.File("victim").c_str(), linked), 0);
  char got[MAX_PATH] = {};
  UINT number = GetTempFileNameA(dir.path().c_str(), "t", 0, got);
  EXPECT_NE(number, 0u);
  EXPECT_NE(number, next);
  EXPECT_NE(number, after);
  EXPECT_EQ(ReadFileBytes(taken), "keep");
  // "<missing>" is what ReadFileBytes gives for a file that does not exist, so nothing was created
  // through the link.
  EXPECT_EQ(ReadFileBytes(dir.File("victim")), "<missing>");
}

TEST(PlatformFileServices, TempFileNameFailures) {
  TempDir dir;
  char name[MAX_PATH] = {};
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA(dir.File("missing").c_str(), "", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
  // MAX_PATH is 260, so the folder path has 253 characters with its slash. A separator, four
  // digits, ".TMP" and the zero would bring it to 263. The single component of 252 bytes is within
  // the usual file name limit of 255, so the error comes from the MAX_PATH bound and not from the
  // missing folder.
  const std::string longPath(MAX_PATH - 8, 'x');
  EXPECT_EQ(GetTempFileNameA(("/" + longPath).c_str(), "", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENAMETOOLONG));
}

TEST(PlatformFileServices, CopyFileReplacesKeepingTheTargetsModeAndLeavesNoFileBehind) {
  TempDir dir;
  const std::string big = RandomBytes(3 << 20, 7);  // more than one chunk of the copy
  struct Row {
    const char* what;
    std::string source;
    bool targetExists;
    mode_t targetMode;
    // The last row replaces this with 255 bytes, the usual Linux limit for one name. A copy that
    // wrote first to the target's name plus a suffix would fail there.
    std::string name = "target";
  } rows[] = {
      {"new target", "new bytes", false, 0},
      {"existing target", "new bytes", true, 0640},
      {"empty source", "", true, 0600},
      {"several chunks", big, true, 0604},
      {"the longest name a file may have", "new bytes", true, 0600, std::string(255, 'n')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir d;
    const std::string source = d.Write("source", r.source);
    // No existing target in the rows has mode 0644, so the mode after the copy tells whether it
    // was kept from the target or taken from the source.
    chmod(source.c_str(), 0644);
    const std::string target = d.File(r.name);
    if (r.targetExists) {
      d.Write(r.name, "old content");
      chmod(target.c_str(), r.targetMode);
    }
    SetLastError(0);
    EXPECT_EQ(CopyFileA(source.c_str(), target.c_str(), FALSE), TRUE);
    EXPECT_EQ(GetLastError(), 0u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of random bytes.
    EXPECT_TRUE(ReadFileBytes(target) == r.source);
    EXPECT_EQ(ModeOf(target), r.targetExists ? r.targetMode : 0644u);
    // The expected names are sorted because the long name "nnn..." comes before "source" while
    // "target" comes after it. A temporary file left by the copy would be an extra entry.
    std::vector<std::string> names = {"source", r.name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(d.Names(), names);
  }
}

TEST(PlatformFileServices, CopyFileKeepsTheTargetsOwnerWhereItMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file away";
  TempDir dir;
  const std::string source = dir.Write("source", "new");
  const std::string target = dir.Write("target", "old");
  ASSERT_EQ(chown(target.c_str(), 1234, 5678), 0);
  // The mode is set after the owner, since a change of owner may clear the set-group-ID bit that
  // this test wants to see kept.
  ASSERT_EQ(chmod(target.c_str(), 02750), 0);
  EXPECT_EQ(CopyFileA(source.c_str(), target.c_str(), FALSE), TRUE);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 02750u);
  EXPECT_EQ(ReadFileBytes(target), "new");
}

TEST(PlatformFileServices, CopyFileThroughASymbolicLinkReplacesWhatItPointsTo) {
  TempDir dir;
  const std::string source = dir.Write("source", "new");
  dir.Write("real", "old");
  // The link holds the relative name "real", which is resolved from the link's own folder and not
  // from the working directory.
  ASSERT_EQ(symlink("real", dir.File("link").c_str()), 0);
  EXPECT_EQ(CopyFileA(source.c_str(), dir.File("link").c_str(), FALSE), TRUE);
  struct stat st;
  // lstat examines the link itself. Had the copy been renamed over the link, this would be a
  // regular file and "real" would still hold "old".
  ASSERT_EQ(lstat(dir.File("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(dir.File("real")), "new");
}

TEST(PlatformFileServices, CopyFileRefusalsLeaveTheTargetAsItWas) {
  TempDir dir;
  const std::string source = dir.Write("source", "new");
  dir.Write("target", "old");
  dir.Write("readonly", "old");
  chmod(dir.File("readonly").c_str(), 0444);
  mkdir(dir.File("folder").c_str(), 0700);
  struct Row {
    const char* what;
    std::string from, to;
    BOOL failIfExists;
    int error;
  } rows[] = {
      {"missing source", dir.File("missing"), dir.File("target"), FALSE, ENOENT},
      {"source is a folder", dir.File("folder"), dir.File("target"), FALSE, EISDIR},
      {"target is a folder", source, dir.File("folder"), FALSE, EISDIR},
      {"target exists, must not", source, dir.File("target"), TRUE, EEXIST},
      {"target in a missing folder", source, dir.File("nowhere/target"), FALSE, ENOENT},
      {"read-only target", source, dir.File("readonly"), FALSE, EACCES},
  };
  // Taken once the whole setup is done, so any name a refused copy adds or removes shows as a
  // difference.
  const auto before = dir.Names();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The superuser may write any file.
    if (r.error == EACCES && geteuid() == 0) continue;
    SetLastError(0);
    EXPECT_EQ(CopyFileA(r.from.c_str(), r.to.c_str(), r.failIfExists), FALSE);
    // The last error carries the plain errno value, not a Windows error number.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(r.error));
    // Both files are checked after each row, also where the row names another target.
    EXPECT_EQ(ReadFileBytes(dir.File("target")), "old");
    EXPECT_EQ(ReadFileBytes(dir.File("readonly")), "old");
    EXPECT_EQ(dir.Names(), before);
  }
  // Without an existing target, bFailIfExists copies.
  EXPECT_EQ(CopyFileA(source.c_str(), dir.File("fresh").c_str(), TRUE), TRUE);
  EXPECT_EQ(ReadFileBytes(dir.File("fresh")), "new");
}

TEST(PlatformFileServices, CopyFileFromAnotherFileSystemCopiesThroughMemory) {
  // tmpfs to the test's folder: the kernel cannot copy between them by itself.
  struct stat st;
  if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  // The 17 bytes past 1 MiB make the last piece an odd size, so a short final piece is covered
  // too.
  const std::string bytes = RandomBytes((1 << 20) + 17, 3);
  char shm[] = "/dev/shm/tarvel-copy-XXXXXX";
  int fd = mkstemp(shm);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  dir.Write("target", "old");
  EXPECT_EQ(CopyFileA(shm, dir.File("target").c_str(), FALSE), TRUE);
  // This file lies outside the test's folder, so the test removes it itself.
  unlink(shm);
  EXPECT_TRUE(ReadFileBytes(dir.File("target")) == bytes);
}

TEST(PlatformFileServices, CopyFileThroughMemoryWhereTheKernelCannotCopy) {
  // The kernel copies no /proc file by itself (neither copy_file_range nor sendfile).
  TempDir dir;
  const std::string target = dir.Write("target", "old");
  // Must exist before the copy, because the counts read below come from that first undisturbed run
  // and set how many steps the loops fail one by one.
  FileFaults faults;
  ASSERT_EQ(CopyFileA("/proc/self/status", target.c_str(), FALSE), TRUE);
  // rfind with position 0 tests only the start of the text. The rest of the status file changes
  // from run to run.
  EXPECT_EQ(ReadFileBytes(target).rfind("Name:\t", 0), 0u);
  const int reads = faults.Count(FileStep::kRead);
  const int writes = faults.Count(FileStep::kWrite);
  for (FileStep step : {FileStep::kRead, FileStep::kWrite}) {
    for (int nth = 1; nth <= (step == FileStep::kRead ? reads : writes); ++nth) {
      SCOPED_TRACE(std::string(FileStepName(step)) + " #" + std::to_string(nth));
      // Each round starts from "old", as the undisturbed copy has already replaced the content.
      dir.Write("target", "old");
      faults.FailAt(step, nth, EIO);
      EXPECT_EQ(CopyFileA("/proc/self/status", target.c_str(), FALSE), FALSE);
      EXPECT_EQ(ReadFileBytes(target), "old");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
    }
  }
}

TEST(PlatformFileServices, CopyFileFaultAtEveryStepLeavesTheTargetAndNoNewFile) {
  TempDir dir;
  const std::string source = dir.Write("source", RandomBytes((2 << 20) + 5, 11));
  const std::string target = dir.Write("target", "old content");
  FileFaults faults;
  ASSERT_EQ(CopyFileA(source.c_str(), target.c_str(), FALSE), TRUE);
  // Restored once only: each failing copy below must leave this content alone, so the loop never
  // needs to write it again.
  dir.Write("target", "old content");
  // One slot for each FileStep, indexed by its numeric value; a step with a value of 7 or more
  // needs a larger array.
  int counts[7];
  for (FileStep step : tarvel::testing::kAllFileSteps)
    counts[static_cast<int>(step)] = faults.Count(step);
  // More than one read means that some faults strike when part of the data has already been
  // copied.
  EXPECT_GT(counts[static_cast<int>(FileStep::kRead)], 1);
  for (FileStep step : tarvel::testing::kAllFileSteps) {
    for (int nth = 1; nth <= counts[static_cast<int>(step)]; ++nth) {
      SCOPED_TRACE(std::string(FileStepName(step)) + " #" + std::to_string(nth));
      faults.FailAt(step, nth, EIO);
      EXPECT_EQ(CopyFileA(source.c_str(), target.c_str(), FALSE), FALSE);
      // Shows that the planned fault was really reached, so the FALSE above was not caused by
      // something else.
      EXPECT_TRUE(faults.fired());
      // The error of the failed step must survive the cleaning up that follows it.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
      EXPECT_EQ(ReadFileBytes(target), "old content");
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"source", "target"}));
    }
  }
}

TEST(PlatformFileServices, StepHookFailsCFileCallsAsTheSystemWould) {
  TempDir dir;
  const std::string path = dir.Write("a", std::string(200000, 'a'));
  FileFaults faults;
  faults.FailAt(FileStep::kOpen, 1, EACCES);
  CFile f;
  CFileException error;
  EXPECT_FALSE(f.Open(path.c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EACCES));
  // The second read of a long file.
  faults.FailAt(FileStep::kRead, 2, EIO);
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
  char buffer[100000];
  // Succeeds on the first system read, with the fault still waiting. The next request needs 100000
  // bytes more than have been used, which forces the second system read.
  EXPECT_EQ(f.Read(buffer, 50000), 50000u);
  try {
    f.Read(buffer, sizeof buffer);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::hardIO);
    // Platform exceptions are thrown as pointers, so whoever catches one must release it with
    // Delete.
    e->Delete();
  }
}

}  // namespace
