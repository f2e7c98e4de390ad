// tarvel-protect where files, users and limits work against it: a file named twice or
// protected already, byte-order marks, other users in the temporary folder, a second run on
// the same file, file-size limits and ignored signals, long password lines, a full or
// closed standard output.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "apps/run_protect.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ATempFileFills;
using tarvel::testing::ChildSetup;
using tarvel::testing::IsProtectedImageOf;
using tarvel::testing::kSetupFailed;
using tarvel::testing::Listing;
using tarvel::testing::RandomBytes;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::RunProtect;
using tarvel::testing::RunResult;
using tarvel::testing::StartProtect;
using tarvel::testing::TempDir;
using tarvel::testing::WaitUntil;
using ::testing::HasSubstr;

constexpr int kNobody = 65534;  // the second user of the tests that run as root
const std::string kText = "PROGRAM P\r\n  x := 1;\r\nEND_PROGRAM\r\n";
const std::string kMark = "\xEF\xBB\xBF";

// The exit status of a child, -1 when a signal ended it.
int Wait(pid_t child) {
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(AppsProtectSafety, AFileNamedTwiceIsConvertedOnce) {
  TempDir dir;
  const std::string password = "twice-named";
  const std::string passwordFile = dir.Write("password", password);
  const std::string path = dir.Write("a.st", kText);
  struct Case {
    const char* what;
    std::string second;
  } cases[] = {
      {"the same name twice", path},
      {"the same file through ./", dir.path() + "/./a.st"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("a.st", kText);
    auto r = RunProtect({"protect", "--password-file", passwordFile, path, c.second});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              path + ": protected\n" + c.second + ": the same file as " + path + ", done once\n");
    EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, kText));
    r = RunProtect({"unprotect", "--password-file", passwordFile, path, c.second});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              path + ": unprotected\n" + c.second + ": the same file as " + path + ", done once\n");
    EXPECT_EQ(ReadFileBytes(path), kText);
  }
}

TEST(AppsProtectSafety, AProtectedFileIsProtectedAgainOnlyWithAgain) {
  TempDir dir;
  const std::string password = "once is enough";
  const std::string passwordFile = dir.Write("password", password);
  const std::string once = ReferenceProtected(password, kText);
  const std::string path = dir.Write("pou.st", once);
  auto r = RunProtect({"protect", "--password-file", passwordFile, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, path + ": already protected, left as it is\n");
  EXPECT_EQ(ReadFileBytes(path), once);

  r = RunProtect({"protect", "--again", "--password-file", passwordFile, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, path + ": protected again (unprotect it twice to get the text back)\n");
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, once));
  EXPECT_THAT(RunProtect({"unprotect", "--again", path}).err, HasSubstr("unknown option --again"));
}

// A UTF-8 byte-order mark is 0xEF, bit 7 set, yet it is no protection: tarvel-print leaves
// the marks out and judges the byte after them.
TEST(AppsProtectSafety, AByteOrderMarkIsNoProtection) {
  TempDir dir;
  const std::string password = "marked text";
  const std::string passwordFile = dir.Write("password", password);
  for (const std::string& text : {kMark + kText, kMark + kMark + kText}) {
    SCOPED_TRACE(text.size());
    const std::string path = dir.Write("marked.st", text);
    auto r = RunProtect({"probe", path});
    EXPECT_EQ(r.out, path + ": plain\n");
    r = RunProtect({"unprotect", "--password-file", passwordFile, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path + ": plain, left as it is\n");
    EXPECT_EQ(ReadFileBytes(path), text);
    r = RunProtect({"protect", "--password-file", passwordFile, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path + ": protected\n");
    EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, text));
    r = RunProtect({"unprotect", "--password-file", passwordFile, path});
    EXPECT_EQ(r.out, path + ": unprotected\n");
    EXPECT_EQ(ReadFileBytes(path), text);
  }
  // What follows the mark decides: a protected image after it is protected.
  const std::string path = dir.Write("odd.st", kMark + ReferenceProtected(password, kText));
  EXPECT_EQ(RunProtect({"probe", path}).out, path + ": protected\n");
}

TEST(AppsProtectSafety, ATemporaryFolderOthersMayWriteWithoutTheStickyBitIsRefused) {
  TempDir dir;
  const std::string passwordFile = dir.Write("password", "pw");
  const std::string path = dir.Write("pou.st", kText);
  struct Case {
    const char* what;
    mode_t mode;
    int owner;            // -1: the test's own user
    const char* refusal;  // null: accepted
  } cases[] = {
      {"everyone may write", 0777, -1, "other users may write in it and it has no sticky bit"},
      {"the group may write", 0770, -1, "other users may write in it and it has no sticky bit"},
      {"everyone may write, sticky", 01777, -1, nullptr},
      {"the user's own", 0700, -1, nullptr},
      {"another user's", 0755, kNobody, "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.owner >= 0 && geteuid() != 0) continue;  // only root gives a folder away
    TempDir tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), c.mode), 0);
    if (c.owner >= 0) {
      ASSERT_EQ(chown(tmp.path().c_str(), c.owner, c.owner), 0);
    }
    dir.Write("pou.st", kText);
    auto r = RunProtect({"protect", "--password-file", passwordFile, path}, "",
                        {"TMPDIR=" + tmp.path()});
    if (c.refusal != nullptr) {
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.err, HasSubstr("temporary folder " + tmp.path() +
                                   "/ ($TMPDIR, else /tmp): " + c.refusal));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(ReadFileBytes(path), kText);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), "pw", kText));
    }
    EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
  }
}

// What the other user of the race managed; in memory shared with the test.
struct AttackCounts {
  std::atomic<int> filesSeen;  // files of the run seen right in the temporary folder
  std::atomic<int> swapped;    // a file of the run replaced by the attacker's own
  std::atomic<int> entered;    // a folder of the run listed, or a file put or read in it
  std::atomic<int> stop;
};

// The other user: over and over, replaces every file of the run that it finds in `tmp` by
// its own text, and tries to list, write and read the run's folders.
[[noreturn]] void Attack(const std::string& tmp, AttackCounts* counts) {
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
  const std::string evil = "PROGRAM EVIL\r\nEND_PROGRAM\r\n";
  for (unsigned round = 0; counts->stop.load() == 0; ++round) {
    DIR* d = opendir(tmp.c_str());
    if (d == nullptr) continue;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || name.starts_with("evil")) continue;
      const std::string path = tmp + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        ++counts->filesSeen;
        const std::string mine = tmp + "/evil" + std::to_string(round);
        int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) continue;
        (void)!write(fd, evil.data(), evil.size());
        close(fd);
        if (rename(mine.c_str(), path.c_str()) == 0) ++counts->swapped;
        unlink(mine.c_str());
      } else if (S_ISDIR(st.st_mode)) {
        if (DIR* inner = opendir(path.c_str())) {
          ++counts->entered;
          closedir(inner);
        }
        const std::string planted = path + "/planted";
        int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
          ++counts->entered;
          close(fd);
        }
      }
    }
    closedir(d);
  }
  _exit(0);
}

// The race of the temporary files, run against a second user: in a folder that others may
// write without the sticky bit the run is refused; in a sticky one its files are in a
// private folder that the other user cannot list, write or read, and every conversion is
// of the user's own text.
TEST(AppsProtectSafety, AnotherUserCannotReachTheTemporaryFiles) {
  if (geteuid() != 0)
    GTEST_SKIP() << "runs the other user of the race as uid 65534, which needs root";
  TempDir dir;
  const std::string password = "raced password";
  const std::string passwordFile = dir.Write("password", password);
  const std::string text = RandomBytes(64 << 10, 7) + "\r\nEND_PROGRAM\r\n";
  const std::string path = dir.Write("pou.st", std::string("P") + text);
  const std::string plain = std::string("P") + text;
  for (mode_t mode : {0777, 01777}) {
    SCOPED_TRACE(mode);
    TempDir tmp;
    ASSERT_EQ(chmod(tmp.path().c_str(), mode), 0);
    auto* counts = static_cast<AttackCounts*>(mmap(
        nullptr, sizeof(AttackCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counts, MAP_FAILED);
    new (counts) AttackCounts{};
    pid_t attacker = fork();
    if (attacker == 0) Attack(tmp.path(), counts);
    ASSERT_GT(attacker, 0);
    for (int run = 0; run < 20; ++run) {
      const bool protect = run % 2 == 0;
      auto r =
          RunProtect({protect ? "protect" : "unprotect", "--password-file", passwordFile, path}, "",
                     {"TMPDIR=" + tmp.path()});
      const std::string after = ReadFileBytes(path);
      if (mode == 0777) {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_THAT(r.err, HasSubstr("other users may write in it"));
        EXPECT_EQ(after, plain);
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(after, protect ? ReferenceProtected(password, plain,
                                                      static_cast<unsigned char>(after[0]))
                                 : plain);
      }
      if (HasFailure()) break;
    }
    counts->stop = 1;
    Wait(attacker);
    EXPECT_EQ(counts->filesSeen.load(), 0);
    EXPECT_EQ(counts->swapped.load(), 0);
    EXPECT_EQ(counts->entered.load(), 0);
    munmap(counts, sizeof(AttackCounts));
    dir.Write("pou.st", plain);
  }
}

TEST(AppsProtectSafety, AFullOrVanishedTemporaryFolderIsNamedAsSuch) {
  if (geteuid() != 0)
    GTEST_SKIP() << "fills a small tmpfs of its own mount namespace, which needs root";
  TempDir dir;
  TempDir tmp;
  const std::string passwordFile = dir.Write("password", "full disk");
  const std::string original = RandomBytes(1 << 20, 3);
  const std::string path = dir.Write("pou.st", original);
  ChildSetup small;
  small.tmpfsAt = tmp.path();
  small.tmpfsBytes = 256 << 10;
  auto r = RunProtect({"protect", "--password-file", passwordFile, path}, "",
                      {"TMPDIR=" + tmp.path()}, small);
  if (r.status == kSetupFailed) GTEST_SKIP() << "no tmpfs could be mounted here";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarvel-protect: " + path + ": in the temporary folder " + tmp.path() +
                       "/: No space left on device; left as it was\n");
  EXPECT_EQ(ReadFileBytes(path), original);

  // The run's folder removed while it copies: the temporary folder is named, not the file.
  const std::string big = RandomBytes(24 << 20, 5);
  dir.Write("pou.st", big);
  TempDir run;
  pid_t child = StartProtect({"protect", "--password-file", passwordFile, path}, "",
                             {"TMPDIR=" + tmp.path()}, run.path());
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitUntil(child, [&] { return ATempFileFills(tmp); }));
  for (const std::string& folder : tmp.Names()) {
    for (const std::string& name : Listing(tmp.File(folder)))
      unlink((tmp.File(folder) + "/" + name).c_str());
    rmdir(tmp.File(folder).c_str());
  }
  EXPECT_EQ(Wait(child), 1);
  EXPECT_THAT(ReadFileBytes(run.File("err")),
              HasSubstr(path + ": the temporary folder " + tmp.path() + "/ lost the run's files"));
  EXPECT_EQ(ReadFileBytes(path), big);
}

TEST(AppsProtectSafety, AFileAnotherRunConvertsIsWaitedForThenBusy) {
  TempDir dir;
  const std::string password = "locked";
  const std::string passwordFile = dir.Write("password", password);
  const std::string path = dir.Write("pou.st", kText);
  {
    // Another run holds the file past the wait: busy, and left as it was.
    const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // the runs get no copy
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto r = RunProtect({"protect", "--password-file", passwordFile, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarvel-protect: " + path +
                         ": busy: another program is converting it; left as it was\n");
    EXPECT_EQ(ReadFileBytes(path), kText);
    // Released within the wait: converted.
    TempDir run;
    pid_t child =
        StartProtect({"protect", "--password-file", passwordFile, path}, "", {}, run.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(held);
    EXPECT_EQ(Wait(child), 0) << ReadFileBytes(run.File("err"));
    EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, kText));
  }
  // protect and unprotect at once: each one's line tells the truth about the end state.
  const std::string big = RandomBytes(2 << 20, 11) + kText;
  for (int pair = 0; pair < 10; ++pair) {
    SCOPED_TRACE(pair);
    dir.Write("pou.st", "P" + big);
    TempDir a, b;
    pid_t protect =
        StartProtect({"protect", "--password-file", passwordFile, path}, "", {}, a.path());
    pid_t unprotect =
        StartProtect({"unprotect", "--password-file", passwordFile, path}, "", {}, b.path());
    EXPECT_EQ(Wait(protect), 0);
    EXPECT_EQ(Wait(unprotect), 0);
    const std::string after = ReadFileBytes(path);
    const std::string unprotectSaid = ReadFileBytes(b.File("out"));
    if (unprotectSaid == path + ": unprotected\n") {
      EXPECT_EQ(after, "P" + big);  // protected first, then unprotected
    } else {
      EXPECT_EQ(unprotectSaid, path + ": plain, left as it is\n");
      EXPECT_TRUE(IsProtectedImageOf(after, password, "P" + big));
    }
  }
}

TEST(AppsProtectSafety, AFileSizeLimitIsAWriteErrorAndIgnoredSignalsStayIgnored) {
  TempDir dir;
  TempDir tmp;
  const std::string password = "limits";
  const std::string passwordFile = dir.Write("password", password);
  const std::string original = RandomBytes(1 << 20, 17);
  const std::string path = dir.Write("pou.st", original);
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  ChildSetup limited;
  limited.fileSizeLimit = 64 << 10;
  for (const char* command : {"protect", "unprotect"}) {
    SCOPED_TRACE(command);
    if (std::string(command) == "unprotect")
      dir.Write("pou.st", ReferenceProtected(password, original));
    const std::string before = ReadFileBytes(path);
    auto r = RunProtect({command, "--password-file", passwordFile, path}, "", env, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarvel-protect: " + path +
                         ": File too large (the file size limit, ulimit -f); left as it was\n");
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
  }

  // Started with SIGHUP ignored (nohup): a hangup while it converts changes nothing.
  const std::string big = RandomBytes(24 << 20, 19);
  dir.Write("pou.st", big);
  ChildSetup nohup;
  nohup.ignoredSignals = {SIGHUP};
  TempDir run;
  pid_t child =
      StartProtect({"protect", "--password-file", passwordFile, path}, "", env, run.path(), nohup);
  ASSERT_GT(child, 0);
  if (WaitUntil(child, [&] { return ATempFileFills(tmp); })) kill(child, SIGHUP);
  EXPECT_EQ(Wait(child), 0) << ReadFileBytes(run.File("err"));
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, big));
}

TEST(AppsProtectSafety, APasswordLineOfMoreThan4KiBIsRefused) {
  TempDir dir;
  const std::string path = dir.Write("pou.st", kText);
  const std::string longest(4096, 'k');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinText;
    const char* message;  // null: accepted
  } cases[] = {
      {"/dev/zero as the password file",
       {"--password-file", "/dev/zero"},
       "",
       "password file /dev/zero: its first line is longer than 4096 bytes"},
      {"a line of 4097 bytes on standard input",
       {"--password-stdin"},
       longest + "k\n",
       "standard input (--password-stdin): its first line is longer than 4096 bytes"},
      {"a line of 4096 bytes and CR LF", {"--password-stdin"}, longest + "\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("pou.st", kText);
    std::vector<std::string> args = {"protect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(path);
    auto r = RunProtect(args, c.stdinText);
    if (c.message != nullptr) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string("tarvel-protect: ") + c.message + "\n");
      EXPECT_EQ(ReadFileBytes(path), kText);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), longest, kText));
    }
  }
}

// A process that holds a password is not dumpable: /proc shows its files as root's, so
// that its own user can neither trace it nor read its memory, and it leaves no core file.
TEST(AppsProtectSafety, TheProcessIsNotDumpableWhileItHoldsAPassword) {
  if (geteuid() != 0)
    GTEST_SKIP() << "runs tarvel-protect as uid 65534 to see its /proc owner, which needs root";
  TempDir dir;
  TempDir tmp;
  ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(tmp.path().c_str(), kNobody, kNobody), 0);
  const std::string path = dir.Write("pou.st", RandomBytes(24 << 20, 23));
  ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  TempDir run;
  ChildSetup nobody;
  nobody.uid = kNobody;
  pid_t child = StartProtect({"protect", "--password-stdin", path}, "dumped?\n",
                             {"TMPDIR=" + tmp.path()}, run.path(), nobody);
  ASSERT_GT(child, 0);
  uid_t owner = 12345;
  const std::string proc = "/proc/" + std::to_string(child) + "/status";
  const bool reached = WaitUntil(child, [&] {
    struct stat st;
    if (!ATempFileFills(tmp) || stat(proc.c_str(), &st) != 0) return false;
    owner = st.st_uid;
    return true;
  });
  EXPECT_EQ(Wait(child), 0) << ReadFileBytes(run.File("err"));
  ASSERT_TRUE(reached);
  EXPECT_EQ(owner, 0u);
}

TEST(AppsProtectSafety, AFullOrClosedStandardOutputIsAFailure) {
  TempDir dir;
  const std::string passwordFile = dir.Write("password", "out");
  const std::string path = dir.Write("pou.st", kText);
  ChildSetup full;
  full.stdoutPath = "/dev/full";
  ChildSetup closed;
  closed.closeStdout = true;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const ChildSetup* setup;
    const char* message;
  } cases[] = {
      {"probe to a full disk", {"probe", path}, &full, "No space left on device"},
      {"probe to a closed output", {"probe", path}, &closed, "it is closed"},
      {"protect to a full disk",
       {"protect", "--password-file", passwordFile, path},
       &full,
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProtect(c.args, "", {}, *c.setup);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tarvel-protect: standard output: ") + c.message + "\n");
  }
  // The report was lost, the work was done all the same.
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), "out", kText));
}

}  // namespace
