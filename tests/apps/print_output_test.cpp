// How tarvel-print's outputs are written beside other runs and after killed ones: one run at
// a time per output, the leftovers of a killed run removed by the next, a folder of pages
// replaced whole, owner-only files after a protected source, and a run whose output is in
// place reported as done whatever signal comes then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/run_print.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::Joined;
using tarvel::testing::Listing;
using tarvel::testing::PausedPrint;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::RunResult;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

// A source of `lines` numbered lines, so that the length of a set tells whose run wrote it.
std::string Source(const std::string& word, int lines) {
  std::string text = "PROGRAM " + word + "\n";
  for (int i = 0; i < lines; ++i) text += word + "_" + std::to_string(i) + " := 1;\n";
  return text + "END_PROGRAM\n";
}

// How many SVG pages `prefix`-0001.svg, ... follow each other in `dir`; -1 when one of them
// is not a page the program wrote.
int SvgPages(const std::string& dir, const std::string& prefix) {
  int pages = 0;
  for (int page = 1;; ++page) {
    char name[64];
    snprintf(name, sizeof name, "%s-%04d.svg", prefix.c_str(), page);
    const std::string text = ReadFileBytes(dir + "/" + name);
    if (text == "<missing>") break;
    if (!text.starts_with("<?xml")) return -1;
    ++pages;
  }
  return pages;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Two runs on one output: the second waits while the first holds it, and writes its own
// whole set once the first is done; when the first holds it too long, the second says the
// output is busy and leaves it alone.
TEST(AppsPrintOutputRuns, ASecondRunOnTheSameOutputWaitsOrSaysItIsBusy) {
  TempDir dir;
  const std::string first = dir.Write("first.st", Source("FIRST", 300));
  const std::string second = dir.Write("second.st", Source("SECOND", 20));
  const std::vector<std::string> paper = {"--paper", "a6", "--font", "DejaVu Sans Mono:8"};
  auto args = [&](const std::string& source) {
    std::vector<std::string> a = paper;
    a.insert(a.end(), {"-o", dir.File("out.svg"), source});
    return a;
  };
  {
    PausedPrint holder(args(first));
    ASSERT_TRUE(holder.WaitForPause().starts_with("counted "));
    holder.Continue();
    ASSERT_EQ(holder.WaitForPause(), "drawn ");
    // The first run holds the output, drawn, not yet in place: the second gives up.
    const auto start = std::chrono::steady_clock::now();
    const RunResult busy = RunPrint(args(second));
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find(dir.File("out.svg") + ": busy: another run of tarvel-print"),
              std::string::npos)
        << busy.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "it waited before it gave up";
    holder.Continue();
    const RunResult done = holder.Wait();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_GE(SvgPages(dir.path(), "out"), 3) << "the first run's set, whole";
  }
  // Now the first run (the long one) goes on soon after the second has started: the second
  // waits, then replaces the first's set by its own, whole.
  PausedPrint holder(args(first));
  ASSERT_TRUE(holder.WaitForPause().starts_with("counted "));
  holder.Continue();
  ASSERT_EQ(holder.WaitForPause(), "drawn ");
  RunResult waited;
  std::thread secondRun([&] { waited = RunPrint(args(second)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder.Continue();
  const RunResult held = holder.Wait();
  secondRun.join();
  EXPECT_EQ(held.status, 0) << held.err;
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(SvgPages(dir.path(), "out"), 1) << "the second run's set, whole";
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"first.st", "second.st", "out-0001.svg"}))
      << Joined(Listing(dir.path()));
}

// What a run killed in its commit leaves beside a page set (linked pages under a hidden
// name, a hidden folder of pages) and its lock are removed by the next run on that output;
// hidden files of other outputs and the user's stay.
TEST(AppsPrintOutputRuns, TheNextRunRemovesWhatAKilledOneLeft) {
  TempDir dir;
  const std::string source = SourcePath("examples/scale.st");
  // A real kill first: it leaves the lock.
  {
    PausedPrint killed({"-o", dir.File("out.png"), source});
    ASSERT_TRUE(killed.WaitForPause().starts_with("counted "));
    killed.Continue();
    ASSERT_EQ(killed.WaitForPause(), "drawn ");
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait().signal, SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.File(".out.png.tarvel-lock")));
  // As a kill between the exchanges of a commit leaves them: old pages under their hidden
  // names, and a folder of staged pages.
  dir.Write(".out-0001.png.tarvel-4242", "old page 1");
  dir.Write(".out-0002.png.tarvel-4242", "old page 2");
  ASSERT_EQ(mkdir(dir.File(".out-0001.png.tarvel-Ab12Cd").c_str(), 0700), 0);
  dir.Write(".out-0001.png.tarvel-Ab12Cd/1", "staged page");
  // Not this output's, or not the program's: they stay.
  dir.Write(".other.png.tarvel-4242", "another output's");
  dir.Write(".out-0001.png.notes", "the user's");
  dir.Write(".out-0001.png.tarvel-keep", "not a name the program makes");
  auto r = RunPrint({"-o", dir.File("out.png"), source});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"out-0001.png", ".other.png.tarvel-4242", ".out-0001.png.notes",
                                   ".out-0001.png.tarvel-keep"}))
      << Joined(Listing(dir.path()));
}

// -o DIR/: the folder holds the whole old set until the new one is complete, then the whole
// new one; an interrupted or killed run leaves the old folder as it was (a kill, a hidden
// folder beside it, removed by the next run); a folder that holds anything but pages is not
// replaced.
TEST(AppsPrintOutputRuns, AFolderOfPagesIsReplacedWhole) {
  TempDir dir;
  const std::string folder = dir.File("pages");
  ASSERT_EQ(mkdir(folder.c_str(), 0750), 0);
  for (int page = 1; page <= 5; ++page) {
    dir.Write("pages/page-000" + std::to_string(page) + ".svg", "old page");
  }
  const std::string source = dir.Write("src.st", Source("NEWSET", 40));
  const std::vector<std::string> args = {"--paper", "a6",         "--format", "svg",
                                         "-o",      folder + "/", source};
  const std::set<std::string> old = Listing(folder);
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    PausedPrint run(args);
    ASSERT_TRUE(run.WaitForPause().starts_with("counted "));
    run.Continue();
    ASSERT_EQ(run.WaitForPause(), "drawn ");
    EXPECT_EQ(Listing(folder), old) << "the new pages are not in the folder yet";
    run.Signal(sig);
    EXPECT_EQ(run.Wait().signal, sig);
    EXPECT_EQ(Listing(folder), old);
    EXPECT_EQ(ReadFileBytes(folder + "/page-0003.svg"), "old page");
    std::set<std::string> beside = Listing(dir.path());
    beside.erase("pages");
    beside.erase("src.st");
    if (sig == SIGTERM) {
      EXPECT_EQ(beside, std::set<std::string>{}) << Joined(beside);
    } else {
      EXPECT_EQ(beside.size(), 2u) << "the lock and the new folder: " << Joined(beside);
    }
  }
  auto r = RunPrint(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SvgPages(folder, "page"), 2) << "the new set, whole";
  EXPECT_EQ(Listing(folder), (std::set<std::string>{"page-0001.svg", "page-0002.svg"}));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"pages", "src.st"}))
      << "the killed run's folder and lock, and the old set, are gone";
  EXPECT_EQ(ModeOf(folder), 0750u) << "the folder keeps its permissions";

  // Anything but pages in the folder: refused before anything is written.
  dir.Write("pages/notes.txt", "the user's");
  const auto before = Listing(folder);
  auto refused = RunPrint(args);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(folder + "/: holds notes.txt, which is no page"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Listing(folder), before);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"pages", "src.st"}));

  // A folder that does not exist yet is made.
  auto fresh = RunPrint({"-o", dir.File("new/"), source});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(Listing(dir.File("new")), std::set<std::string>{"page-0001.png"});
}

// The listing of a protected source is its plain text: its files are the owner's alone,
// whatever the umask and the mode of the file replaced, unless --output-mode says; a plain
// run keeps the mode of what it replaces.
TEST(AppsPrintOutputRuns, AProtectedSourceMakesTheOutputOwnerOnly) {
  TempDir dir;
  const std::string plain = SourcePath("examples/scale.st");
  const std::string secret = SourcePath("examples/mixing_recipe.st");
  const std::string password = "--password-file=" + SourcePath("examples/mixing_recipe.password");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string file;  // what is looked at after the run
    mode_t mode;
  } rows[] = {
      {"a PDF of a protected source",
       {password, "-o", dir.File("a.pdf"), plain, secret},
       dir.File("a.pdf"),
       0600},
      {"a PDF of plain sources over a file of 0644",
       {"-o", dir.File("b.pdf"), plain},
       dir.File("b.pdf"),
       0644},
      {"a PDF of a protected source over a file of 0644",
       {password, "-o", dir.File("b.pdf"), secret},
       dir.File("b.pdf"),
       0600},
      {"--output-mode",
       {password, "--output-mode", "640", "-o", dir.File("c.pdf"), secret},
       dir.File("c.pdf"),
       0640},
      {"a page of a set",
       {password, "-o", dir.File("p.png"), secret},
       dir.File("p-0001.png"),
       0600},
      {"a folder of pages",
       {password, "-o", dir.File("f/"), secret},
       dir.File("f/page-0001.png"),
       0600},
      {"the record",
       {password, "--device", "test", "--record", dir.File("r.jsonl"), secret},
       dir.File("r.jsonl"),
       0600},
  };
  dir.Write("b.pdf", "old");
  ASSERT_EQ(chmod(dir.File("b.pdf").c_str(), 0644), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint(row.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(row.file), row.mode);
  }
  EXPECT_EQ(ModeOf(dir.File("f")), 0700u);
}

// Once the output is in place the run has done its work: a signal then (held back during the
// commit, or sent after it) does not turn it into a failure.
TEST(AppsPrintOutputRuns, ASignalAfterTheOutputIsInPlaceLeavesTheRunDone) {
  const std::string source = SourcePath("examples/conveyor_fb.st");
  for (const char* output : {"out.pdf", "out.png"}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(output) + " " + strsignal(sig));
      TempDir dir;
      PausedPrint run({"--paper", "a6", "-o", dir.File(output), source});
      ASSERT_TRUE(run.WaitForPause().starts_with("counted "));
      run.Continue();
      ASSERT_EQ(run.WaitForPause(), "drawn ");
      run.Continue();
      ASSERT_EQ(run.WaitForPause(), "committed ");
      run.Signal(sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      run.Continue();
      const RunResult r = run.Wait();
      EXPECT_EQ(r.signal, 0);
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string written = std::string(output) == "out.pdf" ? "out.pdf" : "out-0001.png";
      EXPECT_TRUE(std::filesystem::exists(dir.File(written)));
    }
  }
}

// Ctrl-C on a run of many sources ends it at once: more files than the handler removes
// itself (the snapshots of 400 sources in their folder) are removed by a child process
// after the program has ended, and none is left.
TEST(AppsPrintOutputRuns, AnInterruptedLargeRunLeavesNoSnapshots) {
  TempDir dir;
  std::vector<std::string> args = {"--device", "test"};
  for (int i = 0; i < 400; ++i) {
    args.push_back(dir.Write("s" + std::to_string(i) + ".st", Source("P", 1)));
  }
  PausedPrint run(args, "", {"TARVEL_PRINT_TEST_SNAPSHOT_FOLDER=1"});
  const std::string pause = run.WaitForPause();
  ASSERT_TRUE(pause.starts_with("counted ")) << pause;
  ASSERT_EQ(Listing(pause.substr(strlen("counted "))).size(), 400u);
  run.Signal(SIGINT);
  const RunResult r = run.Wait();
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_NE(r.err.find("tarvel-print: interrupted"), std::string::npos) << r.err;
  for (int tries = 0; tries < 200 && !Listing(run.tempFolder()).empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Listing(run.tempFolder()), std::set<std::string>{})
      << Joined(Listing(run.tempFolder()));
}

}  // namespace
