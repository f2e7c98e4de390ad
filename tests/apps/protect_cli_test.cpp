// tarvel-protect from the outside: its commands, messages and exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "apps/run_protect.h"
#include "source/crypt_test_support.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ReadFileBytes;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::RunProtect;
using tarvel::testing::TempDir;
using ::testing::HasSubstr;

TEST(AppsProtectCli, UsageErrorsExitTwoWithAShortMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"no command", {}, "no command given"},
      {"unknown command", {"frobnicate"}, "unknown command 'frobnicate'"},
      {"unknown option before the command", {"--frob"}, "unknown option --frob"},
      {"probe without files", {"probe"}, "no files given"},
      {"probe with an unknown option", {"probe", "--frob", "a.st"}, "unknown option --frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProtect(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, HasSubstr("--help"));
    EXPECT_EQ(r.out, "");
  }
}

TEST(AppsProtectCli, HelpAndVersion) {
  auto help = RunProtect({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tarvel-protect COMMAND"));
  EXPECT_THAT(help.out, HasSubstr("probe"));
  auto probeHelp = RunProtect({"probe", "--help"});
  EXPECT_EQ(probeHelp.status, 0);
  EXPECT_THAT(probeHelp.out, HasSubstr("Usage: tarvel-protect probe FILE..."));
  auto version = RunProtect({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::StartsWith("tarvel-protect "));
}

TEST(AppsProtectCli, ProbeTellsEachFileAndGoesOnAfterOneThatFails) {
  TempDir dir;
  const std::string protectedText = ReferenceProtected("secret", "PROGRAM P\r\nEND_PROGRAM\r\n");
  dir.Write("protected.st", protectedText);
  dir.Write("plain.st", "PROGRAM P\r\nEND_PROGRAM\r\n");
  dir.Write("empty.st", "");
  dir.Write("short.st", protectedText.substr(0, 10));
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  // A default key in the settings changes nothing: the answer depends on the file alone.
  dir.Write("tarvel.ini", "[SourceKeys]\nDefault=site key\n");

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
  std::vector<std::string> args = {"probe"};
  for (const Case& c : cases) args.push_back(dir.File(c.file));
  auto r = RunProtect(args, "", {"TARVEL_CONFIG=" + dir.File("tarvel.ini")});
  EXPECT_EQ(r.status, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = dir.File(c.file);
    if (c.out != nullptr) {
      EXPECT_THAT(r.out, HasSubstr(name + ": " + c.out + "\n"));
    } else {
      EXPECT_THAT(r.err, HasSubstr("tarvel-protect: " + name + ": " + c.err + "\n"));
    }
    EXPECT_THAT(c.out != nullptr ? r.err : r.out, ::testing::Not(HasSubstr(name + ":")));
  }
  EXPECT_EQ(ReadFileBytes(dir.File("protected.st")), protectedText);

  auto allGood = RunProtect({"probe", dir.File("plain.st"), dir.File("protected.st")});
  EXPECT_EQ(allGood.status, 0);
  EXPECT_EQ(allGood.err, "");
}

}  // namespace
