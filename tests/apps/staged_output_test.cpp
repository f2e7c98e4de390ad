// The staged output on its own: new files replace the old ones only at the commit, whole
// sets at once, in anonymous files or in the hidden folder of file systems without them.
#include "apps/tarvel-print/output/staged_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/temp_dir.h"

namespace {

using tarvel::print::StagedOutput;
using tarvel::print::StagedShape;
using tarvel::testing::Listing;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::TempDir;

bool Write(int fd, const std::string& bytes) {
  return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

struct Road {
  const char* what;
  bool hidden;
} const kRoads[] = {{"anonymous files", false}, {"the hidden folder", true}};

TEST(StagedOutput, ADocumentReplacesTheOldOneOnlyAtTheCommit) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.what);
    TempDir dir;
    const std::string target = dir.Write("out.pdf", "old");
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    StagedOutput staged;
    if (road.hidden) staged.UseHiddenFolder();
    std::string error;
    ASSERT_TRUE(staged.Prepare(target, StagedShape::kDocument, 1, &error)) << error;
    ASSERT_TRUE(Write(staged.OpenFile(0), "new document"));
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(Listing(dir.path()).size(), road.hidden ? 3u : 2u)
        << "the lock and the hidden folder alone";
    ASSERT_TRUE(staged.Commit(&error)) << error;
    EXPECT_EQ(ReadFileBytes(target), "new document");
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"out.pdf"}));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
  }
}

TEST(StagedOutput, AnAbandonedOrIncompleteSetLeavesTheOldPages) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.what);
    TempDir dir;
    for (const char* page : {"p-0001.svg", "p-0002.svg", "p-0003.svg"}) dir.Write(page, page);
    const auto before = Listing(dir.path());
    {
      StagedOutput abandoned;
      if (road.hidden) abandoned.UseHiddenFolder();
      std::string error;
      ASSERT_TRUE(abandoned.Prepare(dir.File("p.svg"), StagedShape::kPageFiles, 2, &error))
          << error;
      ASSERT_TRUE(Write(abandoned.OpenFile(1), "new 1"));
      ASSERT_TRUE(Write(abandoned.OpenFile(2), "new 2"));
      abandoned.Abandon();
    }
    EXPECT_EQ(Listing(dir.path()), before);
    StagedOutput incomplete;
    if (road.hidden) incomplete.UseHiddenFolder();
    std::string error;
    ASSERT_TRUE(incomplete.Prepare(dir.File("p.svg"), StagedShape::kPageFiles, 2, &error)) << error;
    ASSERT_TRUE(Write(incomplete.OpenFile(1), "new 1"));
    EXPECT_FALSE(incomplete.Commit(&error));
    EXPECT_EQ(error, "page 2 was not written");
    incomplete.Abandon();
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(ReadFileBytes(dir.File("p-0001.svg")), "p-0001.svg");
  }
}

TEST(StagedOutput, ACommittedSetDropsTheRestOfALongerOne) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.what);
    TempDir dir;
    for (const char* page : {"p-0001.svg", "p-0002.svg", "p-0003.svg", "p-0005.svg"}) {
      dir.Write(page, "old");
    }
    StagedOutput staged;
    if (road.hidden) staged.UseHiddenFolder();
    std::string error;
    ASSERT_TRUE(staged.Prepare(dir.File("p.svg"), StagedShape::kPageFiles, 2, &error)) << error;
    ASSERT_TRUE(Write(staged.OpenFile(2), "new 2"));  // in any order
    ASSERT_TRUE(Write(staged.OpenFile(1), "new 1"));
    ASSERT_TRUE(staged.Commit(&error)) << error;
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"p-0001.svg", "p-0002.svg", "p-0005.svg"}))
        << "page 3 followed the new last page; page 5 is not of that set";
    EXPECT_EQ(ReadFileBytes(dir.File("p-0001.svg")), "new 1");
    EXPECT_EQ(ReadFileBytes(dir.File("p-0002.svg")), "new 2");
  }
}

// A page of the old set turned into a folder while the new set was drawn: the commit fails
// and every page it had replaced already is put back, so that the set stays the old one.
TEST(StagedOutput, APageTurnedIntoAFolderLeavesTheWholeOldSet) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.what);
    TempDir dir;
    for (const char* page : {"p-0001.svg", "p-0002.svg", "p-0003.svg"}) dir.Write(page, page);
    StagedOutput staged;
    if (road.hidden) staged.UseHiddenFolder();
    std::string error;
    ASSERT_TRUE(staged.Prepare(dir.File("p.svg"), StagedShape::kPageFiles, 3, &error)) << error;
    for (int page = 1; page <= 3; ++page) ASSERT_TRUE(Write(staged.OpenFile(page), "new"));
    ASSERT_EQ(unlink(dir.File("p-0002.svg").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("p-0002.svg").c_str(), 0700), 0);
    EXPECT_FALSE(staged.Commit(&error));
    EXPECT_NE(error.find("p-0002.svg: is a folder now"), std::string::npos) << error;
    staged.Abandon();
    EXPECT_EQ(ReadFileBytes(dir.File("p-0001.svg")), "p-0001.svg");
    EXPECT_EQ(ReadFileBytes(dir.File("p-0003.svg")), "p-0003.svg");
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"p-0001.svg", "p-0002.svg", "p-0003.svg"}));
  }
}

// An interrupt that comes while the files are flushed and linked ends the commit before the
// first old file is replaced (the signal waits, held back, and is delivered when the commit
// gives up), so that Ctrl-C on a large set ends at once.
TEST(StagedOutput, AnInterruptWaitingAtTheCommitEndsItBeforeAnythingIsReplaced) {
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, &old), 0);
  TempDir dir;
  for (const char* page : {"p-0001.svg", "p-0002.svg"}) dir.Write(page, "old");
  const auto before = Listing(dir.path());
  {
    StagedOutput staged;
    std::string error;
    ASSERT_TRUE(staged.Prepare(dir.File("p.svg"), StagedShape::kPageFiles, 2, &error)) << error;
    ASSERT_TRUE(Write(staged.OpenFile(1), "new 1"));
    ASSERT_TRUE(Write(staged.OpenFile(2), "new 2"));
    raise(SIGTERM);  // waits: blocked here
    EXPECT_FALSE(staged.Commit(&error));
    EXPECT_EQ(error, "interrupted");
  }
  EXPECT_EQ(Listing(dir.path()), before);
  EXPECT_EQ(ReadFileBytes(dir.File("p-0001.svg")), "old");
  const timespec now = {0, 0};
  EXPECT_EQ(sigtimedwait(&term, nullptr, &now), SIGTERM) << "the signal still waits";
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Under a low limit of open files (in a child process: the limit cannot be raised again), a
// PDF, one file, is written; a page set is refused before a page is drawn when it would need
// more descriptors than are left, those the process holds counted.
int PreparedUnderALowLimit(const std::string& dir) {
  const struct rlimit limit = {128, 128};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
  std::string error;
  {
    StagedOutput pdf, set;
    if (!pdf.Prepare(dir + "/out.pdf", StagedShape::kDocument, 1, &error) ||
        !set.Prepare(dir + "/out.png", StagedShape::kPageFiles, 40, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 11;
    }
  }
  for (int i = 0; i < 40; ++i) {
    if (open("/dev/null", O_RDONLY) < 0) return 12;  // held, like the source snapshots
  }
  StagedOutput set;
  if (set.Prepare(dir + "/out.png", StagedShape::kPageFiles, 40, &error)) return 13;
  if (error.find("40 pages need as many open files, beside the ") != 0) {
    fprintf(stderr, "%s\n", error.c_str());
    return 14;
  }
  return 0;
}

TEST(StagedOutput, PageFilesLeftRoomByTheDescriptorsHeldAreRefusedUpFront) {
  TempDir dir;
  EXPECT_EXIT(_exit(PreparedUnderALowLimit(dir.path())), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{});
}

}  // namespace
