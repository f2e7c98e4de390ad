// tarvel-print's cache of fontconfig's answers: written by a first run, taken by the next
// while nothing it depends on changed, passed over when something did, when the file it
// names is gone, when others may write it or it does not read; and off on request.
//
// To see which answers a run took, a test plants one: the cache's answer for the regular
// text face is made to name the bold face's file. A run that takes the cache then prints
// with the bold face only; one that asks fontconfig prints the regular face too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apps/run_print.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::ShellQuote;
using tarvel::testing::TempDir;

constexpr const char* kSource = "PROGRAM P\na := 1; (* text *)\nEND_PROGRAM\n";

// A run in `dir`'s own home and cache folders, with `more` in its environment.
struct Home {
  TempDir dir;
  std::string source = dir.Write("p.st", kSource);
  std::string cacheFile = dir.File("cache/tarvel/font-answers");
  std::string config = dir.File("config/fonts.conf");

  Home() {
    std::filesystem::create_directory(dir.File("home"));
    std::filesystem::create_directory(dir.File("config"));
    // The system's configuration, through a file of the test's own.
    Configure("");
    Settle();
  }
  // Waits until the last change is older than what a run takes for a change made while it
  // read the configuration (it keeps no answers then).
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
  void Configure(const std::string& extra) const {
    dir.Write("config/fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig><include>/etc/fonts/fonts.conf</include>" +
                  extra + "</fontconfig>\n");
  }
  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> env = {"HOME=" + dir.File("home"),
                                    "XDG_CACHE_HOME=" + dir.File("cache"),
                                    "FONTCONFIG_FILE=" + config};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  // Prints the source; the fonts of the PDF as pdffonts lists them.
  std::string Print(const std::vector<std::string>& more = {}) const {
    const std::string pdf = dir.File("out.pdf");
    const auto r = RunPrint({"-o", pdf, source}, "", Environment(more));
    EXPECT_EQ(r.status, 0) << r.err;
    int status = -1;
    return tarvel::testing::RunCommand("pdffonts " + ShellQuote(pdf), &status);
  }
  // The file named by the cached answer for the text face at `weight` (fontconfig's scale).
  std::string AnswerPath(int weight) const {
    const std::string text = ReadFileBytes(cacheFile);
    const std::string key = "\nanswer\tDejaVu Sans Mono\t" + std::to_string(weight) + "\t0\t";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return text.substr(start, text.find('\t', start) - start);
  }
  // Makes that answer name `path`.
  void SetAnswerPath(int weight, const std::string& path) const {
    std::string text = ReadFileBytes(cacheFile);
    const std::string old = AnswerPath(weight);
    ASSERT_FALSE(old.empty()) << text;
    const size_t at = text.find("\t" + old + "\t");
    text.replace(at + 1, old.size(), path);
    dir.Write("cache/tarvel/font-answers", text);
  }
  // Makes the answer for the regular text face name the bold face's file.
  void Plant() const { SetAnswerPath(kRegular, AnswerPath(kBold)); }
  static constexpr int kRegular = 80, kBold = 200;
};

// The regular text face is among the PDF's fonts (the run asked fontconfig, or took its
// true answer); otherwise only the bold one is (it took the planted answer).
bool PrintsRegular(const std::string& fonts) {
  return fonts.find("DejaVuSansMono ") != std::string::npos ||
         fonts.find("DejaVuSansMono\n") != std::string::npos;
}

TEST(AppsFontAnswers, AFirstRunKeepsTheAnswersAndTheNextTakesThem) {
  Home h;
  const std::string first = h.Print();
  EXPECT_TRUE(PrintsRegular(first)) << first;
  struct stat st {};
  ASSERT_EQ(stat(h.cacheFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(h.dir.File("cache/tarvel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string cache = ReadFileBytes(h.cacheFile);
  EXPECT_NE(cache.find("answer\tDejaVu Sans Mono\t"), std::string::npos) << cache;
  EXPECT_NE(cache.find("\t" + h.config + "\n"), std::string::npos) << cache;

  h.Plant();
  const std::string second = h.Print();
  EXPECT_FALSE(PrintsRegular(second)) << second;
  EXPECT_NE(second.find("DejaVuSansMono-Bold"), std::string::npos) << second;
}

// A run during which the configuration changes keeps no answers: they might be those of the
// configuration before. A later run does. (The change is made while the run waits after its
// counting pass, fontconfig read by then.)
TEST(AppsFontAnswers, AnswersMadeAsTheConfigurationChangesAreNotKept) {
  Home h;
  tarvel::testing::PausedPrint run({"-o", h.dir.File("out.pdf"), h.source}, "", h.Environment());
  ASSERT_EQ(run.WaitForPause().rfind("counted", 0), 0u);
  h.Configure("<!-- changed -->");
  run.Continue();
  const auto r = run.Wait();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(h.cacheFile));
  Home::Settle();
  EXPECT_TRUE(PrintsRegular(h.Print()));
  EXPECT_TRUE(std::filesystem::exists(h.cacheFile));
}

// Whatever the answers depend on, changed after they were kept, makes the next run ask
// fontconfig again; with nothing changed, the next run takes them. One case a test: each
// makes four runs.
struct Change {
  const char* name;
  std::function<void(const Home&)> change;
  std::vector<std::string> environment;
  bool asksAgain = true;
};

class AppsFontAnswersChange : public ::testing::TestWithParam<Change> {};

TEST_P(AppsFontAnswersChange, IsSeenByTheNextRun) {
  const Change& c = GetParam();
  Home h;
  h.Print();
  h.Plant();
  c.change(h);
  Home::Settle();
  const std::string fonts = h.Print(c.environment);
  EXPECT_EQ(PrintsRegular(fonts), c.asksAgain) << fonts;
  if (!c.asksAgain) return;
  // The file is written again, with fontconfig's own answer.
  EXPECT_NE(h.AnswerPath(Home::kRegular).find("/DejaVuSansMono.ttf"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppsFontAnswersChange,
    ::testing::Values(
        Change{"Nothing", [](const Home&) {}, {}, false},
        Change{"AnUnrelatedFileBesideTheConfiguration",
               [](const Home& h) { h.dir.Write("config/notes.txt", "x"); },
               {},
               false},
        Change{"TheConfigurationFile", [](const Home& h) { h.Configure("<!-- changed -->"); }, {}},
        Change{"AUserConfigurationMade",
               [](const Home& h) {
                 h.dir.Write("home/.fonts.conf",
                             "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
               },
               {}},
        Change{"AUserFontFolderMade",
               [](const Home& h) { std::filesystem::create_directory(h.dir.File("home/.fonts")); },
               {}},
        Change{"TheLocale", [](const Home&) {}, {"LANG=ja_JP.UTF-8"}},
        Change{"WhereConfigurationsAreLookedFor",
               [](const Home&) {},
               {"FONTCONFIG_PATH=/nonexistent"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppsFontAnswers, AnAnswerWhoseFileIsGoneIsAskedAgain) {
  Home h;
  h.Print();
  const std::string gone = h.dir.File("gone.ttf");
  h.SetAnswerPath(Home::kRegular, gone);
  const std::string fonts = h.Print();
  EXPECT_TRUE(PrintsRegular(fonts)) << fonts;
  EXPECT_EQ(ReadFileBytes(h.cacheFile).find(gone), std::string::npos);
  EXPECT_NE(h.AnswerPath(Home::kRegular).find("/DejaVuSansMono.ttf"), std::string::npos);
}

// A cache that others may write, or that is not what this program writes, is not read.
TEST(AppsFontAnswers, AFileOthersMayWriteOrThatDoesNotReadIsPassedOver) {
  {
    Home h;
    h.Print();
    h.Plant();
    ASSERT_EQ(chmod(h.cacheFile.c_str(), 0666), 0);
    const std::string fonts = h.Print();
    EXPECT_TRUE(PrintsRegular(fonts)) << fonts;
  }
  {
    Home h;
    h.Print();
    h.Plant();
    // A file cut short: the planted answer is there, the end of its line is not.
    std::string text = ReadFileBytes(h.cacheFile);
    h.dir.Write("cache/tarvel/font-answers", text.substr(0, text.size() - 3));
    const std::string fonts = h.Print();
    EXPECT_TRUE(PrintsRegular(fonts)) << fonts;
    text = ReadFileBytes(h.cacheFile);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST(AppsFontAnswers, TurnedOffNothingIsKept) {
  Home h;
  const std::string fonts = h.Print({"TARVEL_NO_FONT_CACHE=1"});
  EXPECT_TRUE(PrintsRegular(fonts)) << fonts;
  EXPECT_FALSE(std::filesystem::exists(h.cacheFile));
}

}  // namespace
