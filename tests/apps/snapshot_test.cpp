// The source snapshots on their own: unnamed files that the module opens through
// /proc/self/fd, or numbered files in a folder of their own where those cannot be made or
// descriptors run short; nothing is left in TMPDIR once the store is gone.
#include "apps/tarvel-print/inputs/snapshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/env_scope.h"
#include "support/temp_dir.h"

namespace {

using tarvel::print::SnapshotStore;
using tarvel::testing::EnvScope;
using tarvel::testing::Listing;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::TempDir;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

TEST(SnapshotStore, EachCopyReadsBackForThisUserAloneAndNothingIsLeft) {
  const std::string bytes[] = {"PROGRAM First\nEND_PROGRAM\n", std::string("\0\x81\xff", 3)};
  for (const bool inFolder : {false, true}) {
    SCOPED_TRACE(inFolder ? "in a folder" : "unnamed");
    TempDir tmp;
    EnvScope env("TMPDIR", tmp.path().c_str());
    {
      SnapshotStore store;
      if (inFolder) store.UseFolder();
      std::string error;
      ASSERT_TRUE(store.Create(2, &error)) << error;
      for (size_t i = 0; i < 2; ++i) {
        const std::string path = store.Write(i, bytes[i], &error);
        ASSERT_NE(path, "") << error;
        EXPECT_EQ(ReadFileBytes(path), bytes[i]);
        EXPECT_EQ(ModeOf(path), 0600u) << path;
        EXPECT_EQ(path.starts_with("/proc/self/fd/"), !inFolder) << path;
      }
      if (inFolder) {
        EXPECT_EQ(Listing(tmp.path()).size(), 1u);
        EXPECT_EQ(ModeOf(store.folder()), 0700u);
        EXPECT_EQ(Listing(store.folder()), (std::set<std::string>{"0", "1"}));
      } else {
        EXPECT_EQ(store.folder(), "");
        EXPECT_EQ(Listing(tmp.path()), std::set<std::string>{});
      }
    }
    EXPECT_EQ(Listing(tmp.path()), std::set<std::string>{});
  }
}

// Under a limit of 64 open files (in a child process: the limit cannot be raised again),
// the copies past a quarter of it go in the folder, and every copy still reads back.
int CopiesUnderALowLimit() {
  const struct rlimit limit = {64, 64};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
  SnapshotStore store;
  std::string error;
  if (!store.Create(100, &error)) return 11;
  size_t unnamed = 0;
  for (size_t i = 0; i < 100; ++i) {
    const std::string text = "copy " + std::to_string(i);
    const std::string path = store.Write(i, text, &error);
    if (path.empty()) {
      fprintf(stderr, "copy %zu: %s\n", i, error.c_str());
      return 12;
    }
    if (ReadFileBytes(path) != text) return 13;
    unnamed += path.starts_with("/proc/self/fd/") ? 1 : 0;
  }
  if (unnamed == 0 || unnamed > 16) return 14;
  if (store.folder().empty() || Listing(store.folder()).size() != 100 - unnamed) return 15;
  return 0;
}

TEST(SnapshotStore, PastAQuarterOfTheOpenFileLimitCopiesGoInTheFolder) {
  TempDir tmp;
  EnvScope env("TMPDIR", tmp.path().c_str());
  EXPECT_EXIT(_exit(CopiesUnderALowLimit()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Listing(tmp.path()), std::set<std::string>{}) << "the child removed its folder";
}

}  // namespace
