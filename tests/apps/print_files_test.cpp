// What tarvel-print does with its files: the output is put in place whole or not at all
// (full disk, interrupts, kills, page sets of another length), and every source is read
// once (named pipes, endless devices, a source rewritten while the run goes on).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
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
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

TEST(AppsPrintOutput, WriteErrorsNameTheOutputAndTheReason) {
  TempDir dir;
  ASSERT_EQ(symlink("/dev/full", dir.File("full.pdf").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", dir.File("full-0001.png").c_str()), 0);
  struct Row {
    const char* what;
    std::string output;
    std::string reason;
  } rows[] = {
      {"a full disk", dir.File("full.pdf"), "No space left on device"},
      {"a missing folder", dir.File("no/such/out.pdf"), "No such file or directory"},
      {"a page of a set that is a device", dir.File("full.png"), "is not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint({"-o", row.output, SourcePath("examples/scale.st")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tarvel-print: " + row.output + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"full.pdf", "full-0001.png"}));

  // A write that fails late, when much of the document is written (the file size limit stops
  // the 25 KB document at 8 KB): the older document stays as it was, and nothing beside it.
  const std::string old = dir.Write("late.pdf", "the old document");
  auto late = RunPrint({"-o", old, SourcePath("examples/conveyor_fb.st"),
                        SourcePath("examples/tank_control.st"), SourcePath("examples/scale.st")},
                       "", {}, "", 0, 8 * 1024);
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find(old + ": File too large"), std::string::npos) << late.err;
  EXPECT_TRUE(ReadFileBytes(old) == "the old document") << "the old document was replaced";
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"full.pdf", "full-0001.png", "late.pdf"}));
}

// A run stopped when every page is drawn but the output not yet in place: the old output is
// the same byte for byte, and nothing else is left in its folder; after a SIGKILL, nothing
// but the output's lock file, which the next run takes and removes.
TEST(AppsPrintOutput, AnInterruptedOrKilledRunLeavesTheOldOutput) {
  const std::string source = SourcePath("examples/conveyor_fb.st");
  for (const char* kind : {"pdf", "png"}) {
    for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
      SCOPED_TRACE(std::string(kind) + " " + strsignal(sig));
      TempDir dir;
      const bool pdf = std::string(kind) == "pdf";
      if (pdf) {
        dir.Write("out.pdf", "the old document");
      } else {
        for (const char* page : {"out-0001.png", "out-0002.png"}) dir.Write(page, page);
      }
      const auto before = Listing(dir.path());
      PausedPrint run({"--paper", "a6", "-o", dir.File(std::string("out.") + kind), source});
      ASSERT_TRUE(run.WaitForPause().starts_with("counted "));
      run.Continue();
      ASSERT_EQ(run.WaitForPause(), "drawn ");
      run.Signal(sig);
      auto r = run.Wait();
      EXPECT_EQ(r.signal, sig) << r.err;
      std::set<std::string> left = before;
      if (sig == SIGKILL) left.insert(std::string(".out.") + kind + ".tarvel-lock");
      EXPECT_EQ(Listing(dir.path()), left) << Joined(Listing(dir.path()));
      EXPECT_EQ(Listing(run.tempFolder()), std::set<std::string>{})
          << "the snapshots are left: " << Joined(Listing(run.tempFolder()));
      if (pdf) {
        EXPECT_EQ(ReadFileBytes(dir.File("out.pdf")), "the old document");
      } else {
        EXPECT_EQ(ReadFileBytes(dir.File("out-0001.png")), "out-0001.png");
        EXPECT_EQ(ReadFileBytes(dir.File("out-0002.png")), "out-0002.png");
      }
    }
  }
}

TEST(AppsPrintOutput, ANewPageSetReplacesTheWholeOldOne) {
  TempDir dir;
  for (int page = 1; page <= 5; ++page) {
    dir.Write("p-000" + std::to_string(page) + ".svg", "old page");
  }
  dir.Write("p-0007.svg", "not of the old set: no page 6 before it");
  dir.Write("keep.txt", "another file");
  const std::string real = dir.Write("real.pdf", "the old document");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.pdf", dir.File("link.pdf").c_str()), 0);
  auto svg =
      RunPrint({"--paper", "a6", "-o", dir.File("p.svg"), SourcePath("examples/conveyor_fb.st")});
  ASSERT_EQ(svg.status, 0) << svg.err;
  auto pdf = RunPrint({"-o", dir.File("link.pdf"), SourcePath("examples/scale.st")});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  std::set<std::string> expected = {"keep.txt", "real.pdf", "link.pdf", "p-0007.svg"};
  int pages = 0;
  for (int page = 1; std::filesystem::exists(dir.File("p-000" + std::to_string(page) + ".svg"));
       ++page) {
    pages = page;
    expected.insert("p-000" + std::to_string(page) + ".svg");
    EXPECT_TRUE(
        ReadFileBytes(dir.File("p-000" + std::to_string(page) + ".svg")).starts_with("<?xml"));
  }
  EXPECT_GE(pages, 2);
  EXPECT_LT(pages, 5) << "the conveyor takes fewer A6 pages than the old set";
  EXPECT_EQ(Listing(dir.path()), expected) << Joined(Listing(dir.path()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.pdf"))) << "the link stays a link";
  EXPECT_TRUE(ReadFileBytes(real).starts_with("%PDF-"));
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's mode is kept";
}

// A named pipe is read once, to its end; an endless device stops at the size limit.
TEST(AppsPrintInput, NonRegularSourcesAreReadOnceInBoundedTime) {
  signal(SIGPIPE, SIG_IGN);  // a writer whose reader went away gets EPIPE, not a signal
  TempDir dir;
  const std::string fifo = dir.File("pipe.st");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = "PROGRAM Piped\nx := 1;\nEND_PROGRAM\n";
  std::thread writer([&] {
    FILE* f = fopen(fifo.c_str(), "wb");
    if (f == nullptr) return;
    fputs(text.c_str(), f);
    fclose(f);
  });
  auto piped =
      RunPrint({"--device", "test", "--record", dir.File("r.jsonl"), fifo}, "", {}, "", 60);
  writer.join();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(ReadFileBytes(dir.File("r.jsonl")).find("x := 1;"), std::string::npos);

  struct Row {
    const char* what;
    std::string file;
    std::string reason;
  } rows[] = {
      {"endless", "/dev/zero", "larger than 64 MiB, the limit for one source"},
      {"empty", "/dev/null", "the file is empty"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint({"--device", "test", row.file}, "", {}, "", 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(row.file + ": " + row.reason), std::string::npos) << r.err;
  }
}

// The source grows between the counting pass and the drawing pass: the drawing pass reads
// the same snapshot as the counting pass, so the folios drawn are those counted.
TEST(AppsPrintInput, ASourceRewrittenBetweenThePassesPrintsItsFirstReading) {
  TempDir dir;
  const std::string source = dir.Write("grows.st", "PROGRAM Grows\nfirst := 1;\nEND_PROGRAM\n");
  PausedPrint run({"--device", "test", "--paper", "a6", "--record", dir.File("r.jsonl"), source});
  ASSERT_TRUE(run.WaitForPause().starts_with("counted "));
  std::string longer = "PROGRAM Grows\n";
  for (int i = 0; i < 400; ++i) longer += "second := " + std::to_string(i) + ";\n";
  dir.Write("grows.st", longer + "END_PROGRAM\n");
  run.Continue();
  auto r = run.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string record = ReadFileBytes(dir.File("r.jsonl"));
  EXPECT_NE(record.find("first := 1;"), std::string::npos);
  EXPECT_EQ(record.find("second := "), std::string::npos);
  EXPECT_EQ(record.find("\"page\":2"), std::string::npos) << "one page, as counted";
}

// The snapshots are unnamed files: nothing of them is in TMPDIR while the run goes on, nor
// after it, however it ends, a SIGKILL included. Where they are files in a folder of their
// own, the folder goes at the end and with a SIGTERM. Messages name the sources, never the
// paths the module opens.
TEST(AppsPrintInput, SnapshotsLeaveNothingInTheTemporaryFolder) {
  TempDir dir;
  const std::string listed = dir.Write("listed.st", "PROGRAM Listed\nfirst := 1;\nEND_PROGRAM\n");
  // A marker line: the run warns about it, naming the source, not the copy the module reads.
  const std::string empty =
      dir.Write("marked.st", "PROGRAM Marked\n#info\nsecond := 2;\nEND_PROGRAM\n");
  struct Row {
    const char* what;
    bool inFolder;
    int sig;  // 0: run to its end
  } rows[] = {
      {"unnamed, run to its end", false, 0},      {"unnamed, killed", false, SIGKILL},
      {"unnamed, interrupted", false, SIGINT},    {"in a folder, run to its end", true, 0},
      {"in a folder, terminated", true, SIGTERM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> env;
    if (row.inFolder) env.push_back("TARVEL_PRINT_TEST_SNAPSHOT_FOLDER=1");
    const std::string record = dir.File("r.jsonl");
    std::remove(record.c_str());
    PausedPrint run({"--device", "test", "--record", record, listed, empty}, "", env);
    const std::string pause = run.WaitForPause();
    ASSERT_TRUE(pause.starts_with("counted ")) << pause;
    const std::string folder = pause.substr(strlen("counted "));
    if (row.inFolder) {
      ASSERT_TRUE(folder.starts_with(run.tempFolder() + "/tarvel-print-")) << folder;
      EXPECT_EQ(Listing(folder), (std::set<std::string>{"0", "1"}));
    } else {
      EXPECT_EQ(folder, "");
      EXPECT_EQ(Listing(run.tempFolder()), std::set<std::string>{})
          << Joined(Listing(run.tempFolder()));
    }
    if (row.sig != 0) {
      run.Signal(row.sig);
    } else {
      run.Continue();
    }
    auto r = run.Wait();
    EXPECT_EQ(r.signal, row.sig) << r.err;
    EXPECT_EQ(Listing(run.tempFolder()), std::set<std::string>{})
        << Joined(Listing(run.tempFolder()));
    if (row.sig == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(ReadFileBytes(record).find("first := 1;"), std::string::npos);
      EXPECT_TRUE(r.err.starts_with("tarvel-print: " + empty + ": warning: ")) << r.err;
      EXPECT_EQ(r.err.find("/proc/"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(run.tempFolder()), std::string::npos) << r.err;
    }
  }
}

TEST(AppsPrintInput, AnOutputThatIsASourceIsRefused) {
  TempDir dir;
  const std::string text = "PROGRAM Kept\nx := 1;\nEND_PROGRAM\n";
  const std::string source = dir.Write("src.pdf", text);
  const std::string pageSource = dir.Write("set-0002.png", text);
  ASSERT_EQ(symlink("src.pdf", dir.File("soft.pdf").c_str()), 0);
  ASSERT_EQ(link(source.c_str(), dir.File("hard.pdf").c_str()), 0);
  // Sources that the command line does not name: found below a folder, or in a list.
  ASSERT_EQ(mkdir(dir.File("tree").c_str(), 0700), 0);
  const std::string below = dir.Write("tree/below.st", text);
  ASSERT_EQ(link(below.c_str(), dir.File("below.pdf").c_str()), 0);
  const std::string listed = dir.Write("listed.pdf", text);
  const std::string list = dir.Write("list.txt", listed + "\n");
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string named;  // the source the message names
  } rows[] = {
      {"the same name", {"-o", source, source}, source},
      {"a symbolic link to it", {"-o", dir.File("soft.pdf"), source}, source},
      {"a hard link to it", {"-o", dir.File("hard.pdf"), source}, source},
      {"a page of the set",
       {"--paper", "a6", "-o", dir.File("set.png"), SourcePath("examples/conveyor_fb.st"),
        pageSource},
       pageSource},
      {"the record", {"--device", "test", "--record", source, source}, source},
      {"a source found below a folder", {"-o", dir.File("below.pdf"), dir.File("tree")}, below},
      {"a source of the list", {"-o", listed, "--files-from", list}, listed},
      {"the record over a source found below a folder",
       {"--device", "test", "--record", below, dir.File("tree")},
       below},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the source " + row.named), std::string::npos) << r.err;
    for (const std::string& kept : {source, pageSource, below, listed}) {
      EXPECT_TRUE(ReadFileBytes(kept) == text) << kept << " was written over";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("set-0001.png")));

  // The other files the run reads: the list of sources and the password file (a PDF
  // output must end in .pdf, a record may have any name).
  const std::string password = dir.Write("password.txt", "secret\n");
  const std::string pdfList = dir.Write("names.pdf", listed + "\n");
  struct Input {
    const char* what;
    std::vector<std::string> args;
    std::string named;
  } inputs[] = {
      {"the list of sources", {"-o", pdfList, "--files-from", pdfList}, pdfList},
      {"the record over the list",
       {"--device", "test", "--record", list, "--files-from", list},
       list},
      {"the record over the password file",
       {"--device", "test", "--password-file", password, "--record", password, source},
       password},
  };
  for (const Input& row : inputs) {
    SCOPED_TRACE(row.what);
    auto r = RunPrint(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the input " + row.named), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(list), listed + "\n");
    EXPECT_EQ(ReadFileBytes(pdfList), listed + "\n");
    EXPECT_EQ(ReadFileBytes(password), "secret\n");
  }
}

// The module prints an empty element for a source without a body, as it should; the
// program says which file it was and why that usually happens.
TEST(AppsPrintInput, AnEmptyListingIsWarnedAbout) {
  TempDir dir;
  struct Row {
    const char* what;
    std::string text;
    std::string printed;  // a text the record shows drawn ("" none)
    std::string warning;  // "" when none is expected
    std::string pous;     // the end of the listing's count of POUs ("" unchecked)
  } rows[] = {
      {"a lower-case header", "program Lower\nx := 1;\nend_program\n", "x := 1;", "", ""},
      {"an indented header", "  PROGRAM Indented\nx := 2;\nEND_PROGRAM\n", "x := 2;", "", ""},
      {"a tab after the keyword", "PROGRAM\tTabbed\nx := 3;\nEND_PROGRAM\n", "x := 3;", "", ""},
      {"a binary file", std::string("\x01\x02\x00PROGRAM\x7f", 9), "", "", ""},
      {"a body of markers alone", "PROGRAM M\n(* #info *)\nEND_PROGRAM\n", "",
       "1 line holds #info or #end_info and is not printed (the first: line 2)", ""},
      {"markers among code", "PROGRAM Two\nx := 4;\n#info a\n#end_info\nEND_PROGRAM\n", "x := 4;",
       "2 lines hold #info or #end_info and are not printed (the first: line 3)", ""},
      {"no END line", "FUNCTION_BLOCK Open\nx := 5;\n", "x := 5;",
       "FUNCTION_BLOCK Open (line 1) has no END line: printed to the end of the file", ""},
      {"an END keyword at the start of a comment line",
       "PROGRAM Cut\n(*\nEND_PROGRAM\n*)\nx := 6;\nEND_PROGRAM\n", "x := 6;",
       "line 3 (in PROGRAM Cut) starts with END_PROGRAM or END_FUNCTION and is not printed",
       "POUs: 1"},
      {"code on a marker line", "PROGRAM Fine\n(* #info *)x := 7;\nEND_PROGRAM\n", "",
       "1 line holds", ""},
      {"only blank lines", "\n  \n\t\n", "", "the file holds only blank lines: nothing to print",
       ""},
      {"clean", "PROGRAM Clean\nx := 8;\nEND_PROGRAM\n", "x := 8;", "", "POUs: 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string file = dir.Write("pou.st", row.text);
    const std::string record = dir.File("r.jsonl");
    auto r = RunPrint({"--device", "test", "--record", record, file});
    const bool nothing = row.what == std::string("only blank lines");
    EXPECT_EQ(r.status, nothing ? 1 : 0) << r.err;
    if (row.warning.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(file + ": warning: " + row.warning), std::string::npos) << r.err;
    }
    if (!row.printed.empty()) {
      EXPECT_NE(ReadFileBytes(record).find("\"" + row.printed + "\""), std::string::npos)
          << ReadFileBytes(record);
    }
    if (!row.pous.empty()) {  // a POU cut in two is still one POU
      EXPECT_NE(ReadFileBytes(record).find("\"" + row.pous + "\""), std::string::npos)
          << ReadFileBytes(record);
    }
  }
}

// --count's lines are the run's result: standard output full or closed is an error, with a
// message on standard error, never exit 0.
TEST(AppsPrintOutput, CountFailsWhenStandardOutputCannotBeWritten) {
  TempDir dir;
  struct Row {
    const char* what;
    const char* redirect;
    const char* reason;
  } rows[] = {
      {"full", ">/dev/full", "No space left on device"},
      {"closed", ">&-", "Bad file descriptor"},
  };
  const std::string program = std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-print";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string cmd = "'" + program + "' --count --device test '" +
                            SourcePath("examples/scale.st") + "' " + row.redirect + " 2>'" +
                            dir.File("err") + "' </dev/null";
    const int raw = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = ReadFileBytes(dir.File("err"));
    EXPECT_NE(err.find(std::string("tarvel-print: standard output: ") + row.reason),
              std::string::npos)
        << err;
  }
}

// A folder whose path is longer than the system allows cannot be opened: that is an error
// naming it, and the sources that can be reached still print.
TEST(AppsPrintInput, SourcesBelowAPathTooLongAreAnError) {
  TempDir dir;
  const std::string top = dir.File("deep");
  ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
  dir.Write("deep/near.st", "PROGRAM Near\nx := 1;\nEND_PROGRAM\n");
  // Folders of 200 bytes' names, one in the other, past PATH_MAX; made relative to each
  // other, as no single path can name the deepest.
  const std::string name(200, 'd');
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string path = top;
  std::string tooLong;  // the first folder whose path is past the limit
  for (int level = 0; level < 25; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
    path += "/" + name;
    if (tooLong.empty() && path.size() >= PATH_MAX) tooLong = path;
    const int below = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = below;
    ASSERT_GE(fd, 0);
  }
  const int source = openat(fd, "far.st", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(source, 0);
  ASSERT_EQ(write(source, "PROGRAM Far\nEND_PROGRAM\n", 24), 24);
  close(source);
  close(fd);
  auto r = RunPrint({"--device", "test", "--record", dir.File("r.jsonl"), top});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("tarvel-print: " + tooLong + ": the path is longer than the system's limit"),
            std::string::npos)
      << r.err.substr(0, 300);
  EXPECT_NE(ReadFileBytes(dir.File("r.jsonl")).find("x := 1;"), std::string::npos);
  // std::filesystem cannot remove what no path can name; rm walks it relative to each folder.
  EXPECT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
}

}  // namespace
