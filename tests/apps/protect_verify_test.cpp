// tarvel-protect verify from the outside: one line per POU with the result in words and its
// code, the exit statuses, and no key or password in any output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/run_protect.h"
#include "source/source_password_fixtures.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::HexTeaText;
using tarvel::testing::KeySettings;
using tarvel::testing::PasswordBlock;
using tarvel::testing::RunProtect;
using tarvel::testing::StfFile;
using tarvel::testing::TeaKey;
using tarvel::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks the verify command by running the built program against a small project on disk and
// comparing its output and exit status. The fixture writes the project and the settings file once
// per test, and each run picks its settings through the environment. The tests then cover the
// result lines, the explanations on standard error, and the usage errors. The key here both
// encrypts the fixture files and fills the settings, so a valid result depends on the two
// agreeing.
constexpr TeaKey kKey = {{0x0BADC0DEu, 0x12345678u, 0xCAFEF00Du, 0x0000FFFFu}};

// A project with three POUs under Line1/Mixer: Recipe (registered with the YTE stand-in),
// Copy (the same header, not registered) and Plain; and the installation's settings.
class AppsProtectVerify : public ::testing::Test {
 protected:
  AppsProtectVerify() {
    // Recipe and Copy get this same block, so their differing results can only come from the
    // registration in DB.ini.
    const std::string block = PasswordBlock(kKey, "Plant7");
    std::filesystem::create_directories(m_project.File("Line1/Mixer"));
    m_project.Write("Line1/Mixer/Recipe.stf", StfFile(block));
    m_project.Write("Line1/Mixer/Copy.stf", StfFile(block));
    m_project.Write("Line1/Mixer/Plain.stf", "PROGRAM p\r\nEND_PROGRAM\r\n");
    // The entry's name is the POU's path without its extension, and its value is the first 16
    // characters of the block. Copy has no entry, which is what gets it refused.
    m_project.Write("DB.ini", "[APP]\nDA=" + HexTeaText(kKey, "Line7") +
                                  "\n[SourcePasswords]\nLine1/Mixer/Recipe=" + block.substr(0, 16) +
                                  "\n");
    m_settings.Write("tarvel.ini", KeySettings(kKey));
  }
  // A name that was never written, such as missing.ini, gives a path to no file, which is how a
  // test runs without a configured key.
  std::vector<std::string> Env(const char* settings = "tarvel.ini") const {
    return {"TARVEL_CONFIG=" + m_settings.File(settings)};
  }

  TempDir m_project;
  TempDir m_settings;
};

TEST_F(AppsProtectVerify, OneLinePerPouAndTheExitStatus) {
  const std::string base = m_project.path();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* settings;
    std::string out;
    // The status covers the whole run: one POU that is not valid makes it 1, even when the first
    // of four is valid.
    int status;
  } cases[] = {
      {"valid",
       {base, "Line1", "Mixer", "Recipe"},
       "tarvel.ini",
       "Line1/Mixer/Recipe: valid (1)\n",
       0},
      {"a base folder with a trailing separator",
       {base + "/", "Line1", "Mixer", "Recipe"},
       "tarvel.ini",
       "Line1/Mixer/Recipe: valid (1)\n",
       0},
      {"several POUs, each its line",
       {base, "Line1", "Mixer", "Recipe", "Line1", "Mixer", "Copy", "Line1", "Mixer", "Plain",
        "Line1", "Mixer", "None"},
       "tarvel.ini",
       "Line1/Mixer/Recipe: valid (1)\nLine1/Mixer/Copy: refused (-2)\n"
       "Line1/Mixer/Plain: not protected (-1)\nLine1/Mixer/None: cannot open (-5)\n",
       1},
      {"no base folder",
       {base + "/none", "Line1", "Mixer", "Recipe"},
       "tarvel.ini",
       "Line1/Mixer/Recipe: no base folder (-3)\n",
       1},
      {"no key configured",
       {base, "Line1", "Mixer", "Recipe"},
       "missing.ini",
       "Line1/Mixer/Recipe: refused (-2)\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The subcommand comes first, then the base folder and the name parts in threes, so twelve
    // parts ask for four POUs.
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunProtect(args, "", Env(c.settings));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(AppsProtectVerify, TellsWhyWithoutShowingTheKey) {
  const std::vector<std::string> args = {"verify", m_project.path(), "Line1", "Mixer", "Recipe"};
  auto none = RunProtect(args, "", Env("missing.ini"));
  EXPECT_THAT(none.err, HasSubstr("no source-password key is configured"));
  // Three words where four are needed, taken from the real key, so a message quoting the faulty
  // value would be caught below.
  m_settings.Write("bad.ini", "[SourcePassword]\nKey=0badc0de 12345678 cafef00d\n");
  auto bad = RunProtect(args, "", Env("bad.ini"));
  EXPECT_THAT(bad.err, HasSubstr("is not four words"));
  EXPECT_EQ(bad.out, "Line1/Mixer/Recipe: refused (-2)\n");
  auto good = RunProtect(args, "", Env());
  EXPECT_EQ(good.err, "");
  // Both streams of all three runs are searched, since a leak could come from a failure message as
  // well as from a result. The first key word is tried in both letter cases.
  for (const auto* r : {&none, &bad, &good}) {
    for (const char* secret : {"0badc0de", "0BADC0DE", "cafef00d", "Plant7"}) {
      EXPECT_THAT(r->out + r->err, Not(HasSubstr(secret)));
    }
  }
}

TEST_F(AppsProtectVerify, UsageErrorsExitTwo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"nothing", {"verify"}, "no base folder given"},
      {"two parts", {"verify", "b", "p1", "p2"}, "three name parts"},
      {"a part too many", {"verify", "b", "p1", "p2", "p3", "q1"}, "three name parts"},
      {"an unknown option", {"verify", "--frob", "b", "p1", "p2", "p3"}, "unknown option --frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunProtect(c.args, "", Env());
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // Standard output must stay empty even for four parts, where the first three name a complete
    // POU: the count is checked before a result is printed.
    EXPECT_EQ(r.out, "");
  }
  auto help = RunProtect({"verify", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: tarvel-protect verify BASE PART1 PART2 PART3"));
  // After the separator, -x is a name part and not an option, so the run reaches the lookup and
  // reports a file it cannot open.
  auto parts = RunProtect({"verify", "--", m_project.path(), "Line1", "Mixer", "-x"}, "", Env());
  EXPECT_EQ(parts.out, "Line1/Mixer/-x: cannot open (-5)\n") << "operands after --";
}

}  // namespace
