// tarvel-protect from the outside: its commands, messages and exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "apps/run_protect.h"
#include "source/crypt_test_support.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ATempFileFills;
using tarvel::testing::IsProtectedImageOf;
using tarvel::testing::Listing;
using tarvel::testing::RandomBytes;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::ReadUntil;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::RunProtect;
using tarvel::testing::StartProtect;
using tarvel::testing::StartProtectOnTerminal;
using tarvel::testing::TempDir;
using tarvel::testing::WaitUntil;

using ::testing::HasSubstr;

// Each case holds one mistake in the arguments and is run as a process of its own. The message
// only has to contain the text given, so its wording around that may change.
TEST(AppsProtectCli, UsageErrorsExitTwoWithAShortMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  // The case with --password-file puts the option last, so that no argument is left to be its
  // value. With a file name after it, that name would be taken as the password file and the error
  // would be a different one.
  const Case cases[] = {
      {"no command", {}, "no command given"},
      {"unknown command", {"frobnicate"}, "unknown command 'frobnicate'"},
      {"unknown option before the command", {"--frob"}, "unknown option --frob"},
      {"probe without files", {"probe"}, "no files given"},
      {"probe with an unknown option", {"probe", "--frob", "a.st"}, "unknown option --frob"},
      {"protect without files", {"protect", "--password-stdin"}, "no files given"},
      {"a password on the command line",
       {"protect", "--password=x", "a.st"},
       "passwords are not taken on the command line"},
      {"two password sources",
       {"unprotect", "--password-stdin", "--default-key", "a.st"},
       "give only one of"},
      {"a password file without its name",
       {"protect", "a.st", "--password-file"},
       "option --password-file needs a value"},
      {"a flag with a value", {"protect", "--default-key=yes", "a.st"}, "takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProtect(c.args);
    // Status 2 is for a command line that cannot be carried out. The tests below expect 1 when the
    // command is understood but a file, the default key or the temporary folder fails.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, HasSubstr("--help"));
    // The complaint goes to standard error alone, so a program reading the report from a pipe gets
    // no stray line.
    EXPECT_EQ(r.out, "");
  }
}

TEST(AppsProtectCli, HelpAndVersion) {
  auto help = RunProtect({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tarvel-protect COMMAND"));
  EXPECT_THAT(help.out, HasSubstr("probe"));
  // A --help after the command wins over the missing files: "probe" alone ends with status 2
  // above, "probe --help" with 0.
  auto probeHelp = RunProtect({"probe", "--help"});
  EXPECT_EQ(probeHelp.status, 0);
  EXPECT_THAT(probeHelp.out, HasSubstr("Usage: tarvel-protect probe FILE..."));
  auto version = RunProtect({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the name and the blank after it are fixed, so a new version number does not break the
  // test.
  EXPECT_THAT(version.out, ::testing::StartsWith("tarvel-protect "));
}

TEST(AppsProtectCli, ProbeTellsEachFileAndGoesOnAfterOneThatFails) {
  TempDir dir;
  const std::string protectedText = ReferenceProtected("secret", "PROGRAM P\r\nEND_PROGRAM\r\n");
  dir.Write("protected.st", protectedText);
  dir.Write("plain.st", "PROGRAM P\r\nEND_PROGRAM\r\n");
  dir.Write("empty.st", "");
  // The first 10 bytes keep the start of the image, which still tells that the file is protected,
  // but not its whole header. Probe must therefore call it broken, not plain.
  dir.Write("short.st", protectedText.substr(0, 10));
  // Nobody writes to this FIFO, so a plain open for reading would wait for ever. The test ends
  // only if the program refuses the FIFO without such an open.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  // A default key in the settings changes nothing: the answer depends on the file alone.
  dir.Write("tarvel.ini", "[SourceKeys]\nDefault=site key\n");

  // Exactly one of `out` and `err` is set in a case. The checks below use that to choose the
  // stream that must name the file and the one that must not.
  struct Case {
    const char* file;
    const char* out;  // the line on standard output, or null
    const char* err;  // the reason on standard error, or null
  };
  const Case cases[] = {
      {"protected.st", "protected", nullptr},
      {"plain.st", "plain", nullptr},
      {"empty.st", "plain (empty)", nullptr},
      {"short.st", "protected, but broken: shorter than its header", nullptr},
      {"missing.st", nullptr, "No such file or directory"},
      {"folder", nullptr, "is a directory"},
      {"fifo", nullptr, "not a regular file"},
  };
  // All files go into one run, the failing ones last but with each other behind them: "folder" and
  // "fifo" are reported only if "missing.st" did not end the run.
  std::vector<std::string> args = {"probe"};
  for (const Case& c : cases) args.push_back(dir.File(c.file));
  auto r = RunProtect(args, "", {"TARVEL_CONFIG=" + dir.File("tarvel.ini")});
  // One file that cannot be read is enough for status 1, although four of the seven get an answer.
  // A broken image is an answer, too, not a failure.
  EXPECT_EQ(r.status, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = dir.File(c.file);
    if (c.out != nullptr) {
      // The newline is part of the match, so that "plain" does not pass for "plain (empty)", nor
      // "protected" for "protected, but broken: ...".
      EXPECT_THAT(r.out, HasSubstr(name + ": " + c.out + "\n"));
    } else {
      EXPECT_THAT(r.err, HasSubstr("tarvel-protect: " + name + ": " + c.err + "\n"));
    }
    EXPECT_THAT(c.out != nullptr ? r.err : r.out, ::testing::Not(HasSubstr(name + ":")));
  }
  EXPECT_EQ(ReadFileBytes(dir.File("protected.st")), protectedText);

  // A plain and a protected file both give status 0: the status says whether the files could be
  // judged, and the answer itself stands only in the output.
  auto allGood = RunProtect({"probe", dir.File("plain.st"), dir.File("protected.st")});
  EXPECT_EQ(allGood.status, 0);
  EXPECT_EQ(allGood.err, "");
}

// Goes there and back with each source: protect, compare the image with the password and text,
// unprotect, compare the bytes. A source that read the password differently from the others would
// fail at the image, even if it could undo its own work.
TEST(AppsProtectCli, ProtectAndUnprotectWithEachPasswordSource) {
  TempDir dir;
  const std::string text = "PROGRAM P\r\n  x := 1;\r\nEND_PROGRAM\r\n";
  const std::string password = "Sesame-42 long enough";
  // The file ends its line with LF, and the standard input case below with CR LF. Neither ending
  // may become part of the password, since the image is checked against `password` without it. The
  // blanks inside the password must stay.
  const std::string passwordFile = dir.Write("password", password + "\n");
  dir.Write("tarvel.ini", "[SourceKeys]\nDefault=" + password + "\n");
  // The cases hold std::string, not pointers, because several values are put together at run time
  // and must outlive the initializer.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string stdinText;
    std::vector<std::string> env;
  } cases[] = {
      {"a password file", {"--password-file", passwordFile}, "", {}},
      {"standard input", {"--password-stdin"}, password + "\r\n", {}},
      {"the environment", {}, "", {"TARVEL_PASSWORD=" + password}},
      {"the default key", {"--default-key"}, "", {"TARVEL_CONFIG=" + dir.File("tarvel.ini")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("pou.st", text);
    std::vector<std::string> args = {"protect"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    auto r = RunProtect(args, c.stdinText, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path + ": protected\n");
    EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(path), password, text));
    // Only the command changes; options, standard input and environment stay the same. The second
    // run gets its standard input afresh, so the password line is there to be read again.
    args[0] = "unprotect";
    r = RunProtect(args, c.stdinText, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path + ": unprotected\n");
    EXPECT_EQ(ReadFileBytes(path), text);
  }
}

TEST(AppsProtectCli, EachFileIsNamedWithWhatWasDoneOrWhyNot) {
  TempDir dir;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  const std::string password = "Sesame-Secret-42";
  const std::string other = ReferenceProtected("another password", text);
  dir.Write("plain.st", text);
  dir.Write("other.st", other);
  dir.Write("already.st", ReferenceProtected(password, text));
  dir.Write("empty.st", "");
  dir.Write("short.st", ReferenceProtected(password, text).substr(0, 12));
  dir.Write("site.st", ReferenceProtected("site key", text));
  dir.Write("tarvel.ini", "[SourceKeys]\nDefault=site key\n");
  dir.Write("linked.st", text);  // also named linked-too.st, a hard link
  ASSERT_EQ(link(dir.File("linked.st").c_str(), dir.File("linked-too.st").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  const std::string passwordFile = dir.Write("password", password);
  // Exactly one of `out` and `err` is set, and the expected status follows from it: 0 for a file
  // converted or rightly left alone, 1 for a reason why not. The files are written once for the
  // whole table, so "other.st" can serve two cases only because the first leaves it as it was.
  struct Case {
    const char* what;
    const char* command;
    const char* file;
    const char* out;       // what was done, or null
    const char* err;       // why not, or null
    bool siteKey = false;  // the installation has a default key
  } cases[] = {
      {"unprotect a plain file", "unprotect", "plain.st", "plain, left as it is", nullptr},
      {"unprotect an empty file", "unprotect", "empty.st", "plain (empty), left as it is", nullptr},
      {"unprotect with a wrong password", "unprotect", "other.st", nullptr,
       "wrong password; left as it was"},
      {"protect a protected file", "protect", "already.st", "already protected, left as it is",
       nullptr},
      {"protect a file with another hard link", "protect", "linked.st",
       "protected; 1 other hard link keeps the former content", nullptr},
      {"a missing file", "protect", "missing.st", nullptr, "No such file or directory"},
      {"a folder", "unprotect", "folder", nullptr, "is a directory"},
      {"a FIFO", "protect", "fifo", nullptr, "not a regular file"},
      {"a protected file cut short", "unprotect", "short.st", nullptr,
       "broken protected file: shorter than its header; left as it was"},
      {"a wrong password, the default key does not open it", "unprotect", "other.st", nullptr,
       "wrong password (the installation's default key does not open it either); left as it "
       "was",
       true},
      {"a wrong password, the default key opens it", "unprotect", "site.st",
       "unprotected (the password did not open it; the installation's default key did)", nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File(c.file);
    struct stat st;
    // stat comes first because `st` has no value when it fails, as it does for "missing.st". It
    // also follows links, so what counts is the file at the end.
    const bool regular = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string before = regular ? ReadFileBytes(path) : "";  // a FIFO would block
    // "none.ini" is never written, so these runs find no default key. With "tarvel.ini" the key is
    // "site key", which opens "site.st" but not "other.st"; the two last cases tell these apart.
    auto r = RunProtect({c.command, "--password-file", passwordFile, path}, "",
                        {"TARVEL_CONFIG=" + dir.File(c.siteKey ? "tarvel.ini" : "none.ini")});
    EXPECT_EQ(r.status, c.out ? 0 : 1);
    // Both streams are compared whole, so an extra line, or the same file named on both, fails the
    // case.
    EXPECT_EQ(r.out, c.out ? path + ": " + c.out + "\n" : "");
    EXPECT_EQ(r.err, c.err ? "tarvel-protect: " + path + ": " + c.err + "\n" : "");
    EXPECT_TRUE(c.err == nullptr || !regular || ReadFileBytes(path) == before);
  }
  // The other name of a replaced file is the file as it was.
  EXPECT_EQ(ReadFileBytes(dir.File("linked-too.st")), text);
  // One that fails does not stop the others; a file named twice (here once through a
  // link) is protected once.
  dir.Write("plain.st", text);
  // The link's target is relative and is looked up from the link's own folder, so it means the
  // "plain.st" beside it.
  ASSERT_EQ(symlink("plain.st", dir.File("link.st").c_str()), 0);
  // The two names of "plain.st" stand apart, with a failing file before each. The first name must
  // be converted after "missing.st" failed, and the second recognized after "folder" did.
  auto r = RunProtect({"protect", "--password-file", passwordFile, dir.File("missing.st"),
                       dir.File("plain.st"), dir.File("folder"), dir.File("link.st")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, dir.File("plain.st") + ": protected\n" + dir.File("link.st") +
                       ": the same file as " + dir.File("plain.st") + ", done once\n");
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(dir.File("plain.st")), password, text));
  // Two hard links are two names, each replaced by a new file of its own: both are done.
  const std::string twin = dir.Write("twin.st", text);
  const std::string twinToo = dir.File("twin-too.st");
  ASSERT_EQ(link(twin.c_str(), twinToo.c_str()), 0);
  // Sharing an inode does not make two names the same file here, unlike the symbolic link above,
  // which is reported as done once.
  r = RunProtect({"protect", "--password-file", passwordFile, twin, twinToo});
  EXPECT_EQ(r.status, 0);
  // The notes differ because the first conversion parts the pair. "twin.st" starts with 2 links,
  // so 1 other keeps the old content; once it is replaced, "twin-too.st" has only 1 link left and
  // gets no note.
  EXPECT_EQ(r.out, twin + ": protected; 1 other hard link keeps the former content\n" + twinToo +
                       ": protected\n");
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(twin), password, text));
  EXPECT_TRUE(IsProtectedImageOf(ReadFileBytes(twinToo), password, text));
}

// Each run must fail before it changes or reports on the file, so one "pou.st" serves the whole
// table without being written again.
TEST(AppsProtectCli, NoPasswordNoDefaultKeyOrNoTemporaryFolderTouchesNothing) {
  TempDir dir;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  const std::string path = dir.Write("pou.st", text);
  const std::string passwordFile = dir.Write("password", "pw");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    // A password that cannot be had is status 2, like a usage error. A missing default key or an
    // unusable temporary folder is status 1.
    int status;
    const char* message;
  } cases[] = {
      {"no password and no terminal", {"protect", path}, {}, 2, "no terminal to ask on"},
      {"an empty password file",
       {"protect", "--password-file", dir.File("pou.st") + "x", path},
       {},
       2,
       "password file"},
      {"no default key",
       {"protect", "--default-key", path},
       {"TARVEL_CONFIG=" + dir.File("none.ini")},
       1,
       "has no default source key"},
      {"TMPDIR is a device",
       {"protect", "--password-file", passwordFile, path},
       {"TMPDIR=/dev/full"},
       1,
       "temporary folder /dev/full/"},
      {"TMPDIR is missing",
       {"unprotect", "--password-file", passwordFile, path},
       {"TMPDIR=" + dir.File("missing")},
       1,
       "No such file or directory"},
  };
  // The file is plain, so the unprotect case would have nothing to convert. That it still fails
  // shows that the temporary folder is checked before the file is reported as plain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProtect(c.args, "", c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes(path), text);
  }
  // The exact list also shows that no half-made file was left beside the target.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"password", "pou.st"}));
}

TEST(AppsProtectCli, NoPasswordInAnyOutputOrFileButTheImagesHeader) {
  TempDir dir;
  TempDir tmp;
  const std::string password = "Sesame-Secret-42";
  const std::string passwordFile = dir.Write("password", password);
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  const std::string path = dir.Write("pou.st", text);
  dir.Write("other.st", ReferenceProtected("different", text));
  // A temporary folder of its own lets the test tell leftovers there from files beside the target.
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  // The order matters, as the runs share "pou.st": it is protected, found already protected beside
  // a missing file, probed, and, after a wrong password for "other.st", unprotected and then found
  // plain. So success, refusal and failure messages are all searched for the password.
  std::vector<std::vector<std::string>> runs = {
      {"protect", "--password-file", passwordFile, path},
      {"protect", "--password-file", passwordFile, path, dir.File("missing.st")},
      {"probe", path},
      {"unprotect", "--password-file", passwordFile, dir.File("other.st")},
      {"unprotect", "--password-file", passwordFile, path},
      {"unprotect", "--password-file", passwordFile, path},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    // The status is not checked, since some of these runs are meant to fail. What counts is that
    // no path, good or bad, shows the password.
    auto r = RunProtect(args, "", env);
    EXPECT_EQ(r.out.find(password), std::string::npos);
    EXPECT_EQ(r.err.find(password), std::string::npos);
    for (const std::string& name : dir.Names()) {
      // The password file is the one place where the password must stand in clear.
      if (name == "password") continue;
      EXPECT_EQ(ReadFileBytes(dir.File(name)).find(password), std::string::npos) << name;
    }
    EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
  }
  EXPECT_EQ(ReadFileBytes(path), text);
}

// Typing the password on the terminal: asked twice when protecting, never echoed, refused
// when the two differ; an interrupt at the prompt leaves the terminal echoing again.
TEST(AppsProtectCli, ThePasswordIsAskedOnTheTerminalWithoutEcho) {
  TempDir dir;
  TempDir tmp;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  const std::string path = dir.Write("pou.st", text);
  const std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
  // The cases share "pou.st" and build on each other: `protectedAfter` of one is the state in
  // which the next begins. "asked once to unprotect", for example, needs the image made by the
  // case before it, so cases cannot be moved or removed singly.
  struct Case {
    const char* what;
    const char* command;
    // There must be as many lines as prompts. Three tries are allowed, which makes 6 lines when
    // protecting and 3 when unprotecting; a line too many would wait for a prompt that does not
    // come.
    std::vector<std::string> typed;  // a line each, after each prompt
    int status;
    const char* message;
    bool protectedAfter;
  } cases[] = {
      {"the two differ three times",
       "protect",
       {"Typed-Secret\n", "Typed-Secreu\n", "Typed-Secret\n", "Typed-Secreu\n", "Typed-Secret\n",
        "Typed-Secreu\n"},
       2,
       "the two passwords typed differ",
       false},
      {"nothing typed", "protect", {"\n"}, 2, "no password typed", false},
      {"the two differ, then agree",
       "protect",
       {"Typed-Secret\n", "Typed-Secreu\n", "Typed-Secret\n", "Typed-Secret\n"},
       0,
       "The two passwords differ; once more.",
       true},
      {"asked once to unprotect", "unprotect", {"Typed-Secret\n"}, 0, "pou.st: unprotected", false},
      {"the two agree",
       "protect",
       {"Typed-Secret\n", "Typed-Secret\n"},
       0,
       "pou.st: protected",
       true},
      {"a mistyped password is asked again",
       "unprotect",
       {"Typed-Secreu\n", "Typed-Secret\n"},
       0,
       "pou.st: wrong password, try again",
       false},
      {"protected again", "protect", {"Typed-Secret\n", "Typed-Secret\n"}, 0, "protected", true},
      {"three mistyped passwords",
       "unprotect",
       {"Typed-Secreu\n", "Typed-Secreu\n", "Typed-Secreu\n"},
       1,
       "pou.st: wrong password; left as it was",
       true},
      {"and the right one", "unprotect", {"Typed-Secret\n"}, 0, "pou.st: unprotected", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1;
    pid_t child = StartProtectOnTerminal({c.command, path}, env, &master);
    ASSERT_GT(child, 0);
    std::string seen;
    // Protecting asks twice for each try, unprotecting once.
    const bool twice = std::string(c.command) == "protect";
    for (size_t i = 0; i < c.typed.size(); ++i) {
      std::string part;
      ASSERT_TRUE(
          ReadUntil(master, twice && i % 2 == 1 ? "Once more, to be sure: " : "Password: ", &part))
          << seen << part;
      // Text between prompts is kept as well: "The two passwords differ; once more." comes before
      // the third prompt, not at the end of the output.
      seen += part;
      ASSERT_EQ(write(master, c.typed[i].data(), c.typed[i].size()),
                static_cast<ssize_t>(c.typed[i].size()));
    }
    // The mark is text that the program does not print, so the result does not matter. Reading
    // comes before waitpid, as a child with a full terminal buffer could not finish.
    ReadUntil(master, "\x01never\x01", &seen);  // to the end of the output
    int raw = 0;
    waitpid(child, &raw, 0);
    close(master);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
    EXPECT_THAT(seen, HasSubstr(c.message));
    // "Typed-Secre" begins both the right password, "Typed-Secret", and the wrong one,
    // "Typed-Secreu", so one search finds an echo of either.
    EXPECT_EQ(seen.find("Typed-Secre"), std::string::npos) << "echoed: " << seen;
    const std::string after = ReadFileBytes(path);
    EXPECT_TRUE(c.protectedAfter ? IsProtectedImageOf(after, "Typed-Secret", text) : after == text);
  }

  // Ctrl-C at the prompt: the program ends by the signal, the terminal echoes again.
  int master = -1;
  // The last case above left the file plain, which the comparison at the end relies on.
  pid_t child = StartProtectOnTerminal({"protect", path}, env, &master);
  ASSERT_GT(child, 0);
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, "Password: ", &seen));
  // The terminal turns this byte into SIGINT only while its signal handling is on, so the prompt
  // may switch off echo but not that.
  ASSERT_EQ(write(master, "\x03", 1), 1);  // the terminal's interrupt character
  int raw = 0;
  waitpid(child, &raw, 0);
  // At the prompt the program must die by the signal itself, which a shell can see. An interrupt
  // during a conversion is different: the next test expects an ordinary exit with 128 plus the
  // signal's number.
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT);
  termios after{};
  // The settings are read through the master side after the child has ended, so they are what it
  // left behind. The master must stay open until then.
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  close(master);
  EXPECT_EQ(ReadFileBytes(path), text);
  EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
}

// Kills a child tarvel-protect protecting a large file at several moments: whatever the
// moment, the file is either as it was or completely protected, never torn.
TEST(AppsProtectCli, AKillWhileProtectingLeavesTheFileWholeOrProtected) {
  TempDir dir;
  TempDir tmp;
  // Takes the files that belong to running the child, so that they do not show up in `dir` or
  // `tmp`, whose names are watched and compared.
  TempDir run;
  const std::string password = "kill-test password";
  const std::string passwordFile = dir.Write("password", password);
  // 24 MiB keep the child busy long enough for the polling below to catch it in the middle of its
  // work.
  const std::string original = RandomBytes(24 << 20, 13);
  // The moments: a temporary file in $TMPDIR has bytes in it; the new file beside the
  // target appears; the target itself is no longer the original file (an in-place copy
  // would be caught torn there).
  enum class When { kTempFills, kBesideTarget, kTargetChanges };
  struct Moment {
    const char* what;
    int signal;
    When when;
  } moments[] = {
      {"SIGKILL while the temporary file fills", SIGKILL, When::kTempFills},
      {"SIGKILL while the file beside the target fills", SIGKILL, When::kBesideTarget},
      {"SIGKILL as soon as the target changes", SIGKILL, When::kTargetChanges},
      {"SIGINT while the temporary file fills", SIGINT, When::kTempFills},
      {"SIGTERM while the file beside the target fills", SIGTERM, When::kBesideTarget},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    // The original is written again for each moment, since the round before may have ended with
    // the file protected. The stat after it must be of this new file.
    const std::string path = dir.Write("big.st", original);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pid_t child = StartProtect({"protect", "--password-file", passwordFile, path}, "",
                               {"TMPDIR=" + tmp.path()}, run.path());
    ASSERT_GT(child, 0);
    bool reached = WaitUntil(child, [&] {
      struct stat st;
      switch (m.when) {
        case When::kTempFills:
          return ATempFileFills(tmp);
        case When::kBesideTarget:
          // Two names, "big.st" and "password", are there from the start; a third is the new file
          // beside the target.
          return dir.Names().size() > 2;
        case When::kTargetChanges:
          // A target that is missing counts as changed too, so a program that removed the old file
          // before putting the new one in place would be caught between the two steps.
          return stat(path.c_str(), &st) != 0 || st.st_ino != before.st_ino ||
                 st.st_size != before.st_size || st.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
      }
      return false;
    });
    int raw = 0;
    // If the moment was not seen, no signal is sent, and the checks below accept a file that was
    // simply converted.
    if (reached) {
      kill(child, m.signal);
      // The child must be gone before the file is read, or it could still change it. A wait broken
      // off by a signal to the test itself is begun again.
      while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
      }
    }
    const std::string after = ReadFileBytes(path);
    EXPECT_TRUE(after == original || IsProtectedImageOf(after, password, original));
    if (m.signal != SIGKILL) {
      // An interrupt is caught: nothing is left behind, and the status says so.
      // (A child that had just finished when the signal came exits 0, its file protected.)
      const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      // For example, SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. Status 0 is accepted
      // only together with a complete image.
      EXPECT_TRUE(!reached || status == 128 + m.signal ||
                  (status == 0 && IsProtectedImageOf(after, password, original)))
          << status;
      EXPECT_EQ(tmp.Names(), std::vector<std::string>{});
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big.st", "password"}));
    }
    // A kill leaves its temporary files (nothing can remove them); clear them for the next.
    for (const std::string& folder : tmp.Names()) {
      // A run keeps its temporary files in a folder of its own, and rmdir takes only an empty
      // folder, so the files go first.
      for (const std::string& name : Listing(tmp.File(folder)))
        unlink((tmp.File(folder) + "/" + name).c_str());
      rmdir(tmp.File(folder).c_str());
    }
    // A file left here would make three names at the start of the next round, and the signal would
    // be sent before the child had got anywhere.
    for (const std::string& name : dir.Names())
      if (name != "big.st" && name != "password") unlink(dir.File(name).c_str());
  }
}

}  // namespace
