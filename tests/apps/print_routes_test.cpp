// Where tarvel-print's PDF goes besides a file: standard output (-o -), read through a pipe
// by pdftotext, with write errors reported; and the printer (--print), through a stand-in
// lp on the PATH that keeps what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PdfText;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

// For the shell: the built program, with what the sanitizer build needs around it.
const std::string kProgram = tarvel::testing::ProgramEnvironment() + "'" +
                             std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-print'";

struct ShellResult {
  int status = -1;
  std::string out, err;
};

// Runs `command` with sh in `dir`, its standard output and error kept.
ShellResult Shell(const TempDir& dir, const std::string& command) {
  const std::string full = "cd '" + dir.path() + "' && { " + command + "; } >'" +
                           dir.File("sh.out") + "' 2>'" + dir.File("sh.err") + "'";
  const int raw = system(full.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(dir.File("sh.out")),
          ReadFileBytes(dir.File("sh.err"))};
}

bool IsPdf(const std::string& bytes) {
  return bytes.starts_with("%PDF-") && bytes.find("%%EOF") != std::string::npos;
}

TEST(PrintToStdout, PdftotextReadsTheListingThroughAPipe) {
  TempDir dir;
  const ShellResult r =
      Shell(dir, "{ setsid -w " + kProgram + " -o - '" + SourcePath("examples/scale.st") +
                     "' 2>print.err; echo $? >status; } | pdftotext - -");
  EXPECT_EQ(ReadFileBytes(dir.File("status")), "0\n") << ReadFileBytes(dir.File("print.err"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ScaleAnalog"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("raw value of the input card"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(dir.File("print.err")), "");
  EXPECT_EQ(ReadFileBytes(dir.File("listing.pdf")), "<missing>") << "no file is written";
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"print.err", "sh.err", "sh.out", "status"}));
}

TEST(PrintToStdout, StandardOutputHoldsThePdfAndNothingElse) {
  TempDir dir;
  const auto r = RunPrint({"-o", "-", "--progress", SourcePath("examples/conveyor_fb.st"),
                           SourcePath("examples/tank_control.st")},
                          "", {}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(IsPdf(r.out)) << r.out.substr(0, 40);
  EXPECT_TRUE(r.out.ends_with("%%EOF\n")) << "nothing after the PDF";
  const std::string text = PdfText(dir.Write("got.pdf", r.out));
  EXPECT_NE(text.find("PROGRAM TankControl"), std::string::npos) << text;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"got.pdf"}) << "nothing written beside";
}

TEST(PrintToStdout, AWriteErrorIsReportedWithExitOne) {
  struct Case {
    const char* what;
    const char* redirect;  // the shell's, after the command
    const char* reason;
  };
  const Case cases[] = {
      {"a full device", ">/dev/full", "standard output: No space left on device"},
      {"a reader that goes away", "| head -c 10 >/dev/null", "standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // A PDF far larger than a pipe's buffer, so that the reader's going is seen.
    std::string sources;
    for (int i = 0; i < 80; ++i) sources += " '" + SourcePath("examples/conveyor_fb.st") + "'";
    Shell(dir,
          "{ " + kProgram + " -o -" + sources + " 2>print.err; echo $? >status; } " + c.redirect);
    const std::string err = ReadFileBytes(dir.File("print.err"));
    EXPECT_EQ(ReadFileBytes(dir.File("status")), "1\n") << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
}

// Standard output appended to a source (`>> a.st`, or to another name of it) would write the
// PDF or the counts into the text printed: refused with exit 2, the file left as it was.
TEST(PrintToStdout, StandardOutputIntoASourceIsRefused) {
  struct Case {
    const char* what;
    const char* options;
    const char* redirect;  // the shell's, after the command
  };
  const Case cases[] = {
      {"the PDF", "-o -", ">>a.st"},
      {"the counts", "--count", ">>a.st"},
      {"the PDF into another name of the source", "-o -", ">>link.st"},
  };
  const std::string text = "PROGRAM A\nx := 1;\nEND_PROGRAM\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("a.st", text);
    ASSERT_EQ(link(dir.File("a.st").c_str(), dir.File("link.st").c_str()), 0);
    const ShellResult r = Shell(dir, kProgram + " " + c.options + " a.st " + c.redirect);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("standard output is the source a.st"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.File("a.st")) == text) << "the source was written into";
  }
  // Appended to a file that is no source, the PDF is written.
  TempDir dir;
  dir.Write("a.st", text);
  const ShellResult r = Shell(dir, kProgram + " -o - a.st >>listing.bin");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(IsPdf(ReadFileBytes(dir.File("listing.bin"))));
}

TEST(PrintToStdout, ATerminalIsRefused) {
  TempDir dir;
  // script gives the program a terminal for standard output and returns its status.
  const ShellResult r = Shell(dir, "script -qec \"" + kProgram + " -o - '" +
                                       SourcePath("examples/scale.st") + "'\" /dev/null");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("not writing a PDF to the terminal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("%PDF"), std::string::npos);
}

// A stand-in lp in a folder of its own: it keeps its arguments (one a line) in "args" and
// its standard input in "got.pdf", and answers as CUPS's lp does; with a file "fail" beside
// it, it refuses as lp does for an unknown printer. The folder also holds setsid, so that
// it alone can be the PATH.
class StandInLp {
 public:
  StandInLp() {
    const std::string lp = m_dir.Write("lp",
                                       "#!/bin/sh\n"
                                       "here=$(dirname \"$0\")\n"
                                       "printf '%s\\n' \"$@\" >\"$here/args\"\n"
                                       "cat >\"$here/got.pdf\"\n"
                                       "if [ -e \"$here/fail\" ]; then\n"
                                       "  echo 'lp: The printer or class does not exist.' >&2\n"
                                       "  exit 1\n"
                                       "fi\n"
                                       "queue=standin\n"
                                       "for a; do case $a in -d*) queue=${a#-d} ;; esac; done\n"
                                       "echo \"request id is $queue-7 (1 file(s))\"\n");
    chmod(lp.c_str(), 0755);
    for (const char* tool : {"setsid", "sh", "dirname", "cat"}) {
      const std::string found = "/usr/bin/" + std::string(tool);
      const std::string at = access(found.c_str(), X_OK) == 0 ? found : "/bin/" + std::string(tool);
      EXPECT_EQ(symlink(at.c_str(), m_dir.File(tool).c_str()), 0) << tool;
    }
  }
  std::string Path() const { return "PATH=" + m_dir.path(); }
  std::string Args() const { return ReadFileBytes(m_dir.File("args")); }
  std::string Received() const { return ReadFileBytes(m_dir.File("got.pdf")); }
  void Fail() const { m_dir.Write("fail", ""); }
  void RemoveLp() const { unlink(m_dir.File("lp").c_str()); }

 private:
  TempDir m_dir;
};

TEST(PrintToPrinter, LpReceivesThePdfAndSaysWhichQueueTookIt) {
  struct Case {
    std::vector<std::string> options;
    const char* args;     // what lp is given
    const char* said;     // the line on standard error
    const char* written;  // the file written beside, or ""
  };
  const Case cases[] = {
      {{"--print=office"},
       "-doffice\n-tlisting\n",
       "tarvel-print: 1 page sent to printer office (request office-7)\n",
       ""},
      {{"--print", "-o", "copy.pdf"},
       "-tcopy\n",
       "tarvel-print: 1 page sent to printer standin (request standin-7)\n",
       "copy.pdf"},
      // A name that a shell would take apart reaches lp whole, in its option.
      {{"--print=office;touch${IFS}pwned", "--title", "-x $(id)"},
       "-doffice;touch${IFS}pwned\n-t-x $(id)\n",
       "tarvel-print: 1 page sent to printer office;touch${IFS}pwned "
       "(request office;touch${IFS}pwned-7)\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    StandInLp lp;
    TempDir dir;
    std::vector<std::string> args = c.options;
    args.push_back(SourcePath("examples/scale.st"));
    const auto r = RunPrint(args, "", {lp.Path()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.said);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lp.Args(), c.args);
    const std::string pdf = lp.Received();
    ASSERT_TRUE(IsPdf(pdf)) << pdf.substr(0, 40);
    EXPECT_NE(PdfText(dir.Write("received.pdf", pdf)).find("ScaleAnalog"), std::string::npos);
    std::vector<std::string> names = {"received.pdf"};
    if (*c.written != '\0') {
      names.insert(names.begin(), c.written);
      EXPECT_EQ(ReadFileBytes(dir.File(c.written)), pdf) << "lp got the file written";
    }
    EXPECT_EQ(dir.Names(), names);
  }
}

TEST(PrintToPrinter, NoPrintingSystemOrARefusalIsAnError) {
  enum class Lp { kMissing, kRefusing, kWorking };
  struct Case {
    const char* what;
    Lp lp;
    const char* source;
    std::vector<const char*> said;  // on standard error
  };
  const Case cases[] = {
      {"no lp on the PATH",
       Lp::kMissing,
       "examples/scale.st",
       {"tarvel-print: cannot print: there is no lp command on the PATH"}},
      {"lp refuses",
       Lp::kRefusing,
       "examples/scale.st",
       {"lp: The printer or class does not exist.\n",
        "tarvel-print: lp did not take the PDF (exit status 1)\n"}},
      {"nothing to print",
       Lp::kWorking,
       "examples/missing.st",
       {"tarvel-print: nothing printed; nothing sent to the printer\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInLp lp;
    if (c.lp == Lp::kMissing) lp.RemoveLp();
    if (c.lp == Lp::kRefusing) lp.Fail();
    TempDir dir;
    const auto r = RunPrint({"--print=office", SourcePath(c.source)}, "", {lp.Path()}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* said : c.said) EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sent to printer"), std::string::npos) << r.err;
    if (c.lp == Lp::kWorking) {
      EXPECT_EQ(lp.Args(), "<missing>") << "lp was never run";
    }
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(PrintRoutes, CombinationsWithoutOneDocumentAreUsageErrors) {
  struct Case {
    std::vector<std::string> options;
    const char* reason;
  };
  const Case cases[] = {
      {{"-o", "-", "--count"}, "--count writes no document"},
      {{"-o", "-", "--print"}, "give either -o - or --print"},
      {{"--print", "--count"}, "--print needs a PDF"},
      {{"--print", "--device", "test"}, "--print needs a PDF"},
      {{"--print", "-o", "pages.png"}, "--print sends a PDF"},
      {{"--print=-dother"}, "invalid printer name '-dother'"},
      {{"--print=a b"}, "invalid printer name 'a b'"},
      {{"--print="}, "invalid printer name ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options.back());
    StandInLp lp;
    TempDir dir;
    std::vector<std::string> args = c.options;
    args.push_back(SourcePath("examples/scale.st"));
    const auto r = RunPrint(args, "", {lp.Path()}, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lp.Args(), "<missing>") << "lp was never run";
    EXPECT_TRUE(dir.Names().empty());
  }
}

}  // namespace
