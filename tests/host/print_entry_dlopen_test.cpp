// KWPrnGetNbFolio and KWPrnDrawFolio as a host calls them: the module loaded with dlopen,
// the passwords entered through the YTE stand-in, the output read from a device that
// keeps every run of text drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/gdi.h"
#include "support/temp_dir.h"
#include "support_host/module_host.h"
#include "workbench/yte.h"

namespace {

using tarvel::testing::ModuleHost;
using tarvel::testing::TempDir;

// Every font: advance 10 for every byte, height 20, external leading 2.
class RunDevice final : public tarvel::dev::Device {
 public:
  int GetResolution() const override { return 600; }
  tarvel::dev::FontId RealizeFont(const tarvel::dev::FontSpec&) override { return m_fonts++; }
  tarvel::dev::FontMetrics GetMetrics(tarvel::dev::FontId) override {
    tarvel::dev::FontMetrics m;
    m.height = 20;
    m.ascent = 16;
    m.descent = 4;
    m.externalLeading = 2;
    m.aveCharWidth = 10;
    m.maxCharWidth = 10;
    return m;
  }
  void GetAdvances(tarvel::dev::FontId, std::span<int, 256> advances) override {
    for (int& a : advances) a = 10;
  }
  int GetCharAdvance(tarvel::dev::FontId, const char*, int) override {
    return 20;
  }
  void DrawRun(const tarvel::dev::TextRun& run) override {
    runs.push_back(std::to_string(run.x) + "," + std::to_string(run.y) + " " +
                   std::string(run.bytes, run.length));
  }
  std::vector<std::string> runs;

 private:
  int m_fonts = 0;
};

// A host's side of one element: device context, fonts and the request.
class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hdc = tarvel::CreateDeviceContext(&m_device);
    ASSERT_NE(m_hdc, nullptr);
    ASSERT_TRUE(m_text.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "text"));
    ASSERT_TRUE(m_alt.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "alt"));
    m_request.hDC = m_hdc;
    m_request.rcFirst = {100, 100, 700, 100 + 6 * 22};  // 5 lines on the first folio
    m_request.rcNext = {100, 50, 700, 50 + 8 * 22};     // 7 lines on the later ones
    m_request.pTextFont = &m_text;
    m_request.pAltFont = &m_alt;
    m_request.nKey0 = 1;
    m_request.lKey1 = 2;
    m_request.lKey2 = 3;
    m_request.lKey3 = 4;
    m_request.lPouId = 42;
    std::string body = "PROGRAM P\n";
    for (int i = 1; i <= 14; ++i) body += "line := " + std::to_string(i) + ";\n";
    body += "END_PROGRAM\n";
    m_path = m_dir.Write("p.st", body);
    m_request.strSourcePath = m_path.c_str();
    YTESetPOUEnteredAttributes(42, "", kYteUnprotected);
  }
  void TearDown() override {
    YTEClearPOUEnteredAttributes();
    m_host.Release();
    tarvel::DeleteDeviceContext(m_hdc);
  }
  // The runs drawn by KWPrnDrawFolio for each folio from 0 to n - 1.
  std::vector<std::string> DrawAll(int n) {
    m_device.runs.clear();
    for (int f = 0; f < n; ++f) {
      m_request.nFolio = f;
      m_host.DrawFolio(&m_request);
    }
    return m_device.runs;
  }
  // The runs drawn by KWPrnDrawFolio for folio `f` alone.
  std::vector<std::string> DrawFolioOnly(int f) {
    m_device.runs.clear();
    m_request.nFolio = f;
    m_host.DrawFolio(&m_request);
    return m_device.runs;
  }

  ModuleHost m_host;
  RunDevice m_device;
  HDC m_hdc = nullptr;
  CFont m_text, m_alt;
  PrnRequest m_request{};
  TempDir m_dir;
  std::string m_path;
};

TEST_F(EntryPoints, DrawingWithoutALoadedElementDrawsNothing) {
  m_request.nFolio = 0;
  m_host.DrawFolio(&m_request);
  EXPECT_TRUE(m_device.runs.empty()) << "before any KWPrnLoad";
  m_host.Load(&m_request);
  EXPECT_EQ(m_host.GetNbFolio(&m_request), 3);
  EXPECT_FALSE(DrawAll(3).empty());
  m_host.Release();
  EXPECT_TRUE(DrawAll(3).empty()) << "after KWPrnRelease";
}

TEST_F(EntryPoints, CountWithoutLoadStoresNothing) {
  m_request.nFolio = 0;
  const int n = m_host.GetNbFolio(&m_request);
  EXPECT_EQ(n, 3);  // 14 lines: 5 on the first folio, 7 on the second, 2 on the third
  EXPECT_EQ(m_request.rcUsed.left, 100);
  EXPECT_EQ(m_request.rcUsed.top, 50);
  EXPECT_EQ(m_request.rcUsed.bottom, 50 + 2 * 22);
  EXPECT_TRUE(DrawAll(n).empty());
}

TEST_F(EntryPoints, TwoLayoutsAfterOneLoadDrawEveryFolioTwiceInListOrder) {
  m_host.Load(&m_request);
  m_request.nFolio = 0;
  const int n = m_host.GetNbFolio(&m_request);
  std::vector<std::vector<std::string>> once;
  for (int f = 0; f < n; ++f) once.push_back(DrawAll(f + 1));
  for (int f = n - 1; f > 0; --f) {
    once[f].erase(once[f].begin(), once[f].begin() + static_cast<long>(once[f - 1].size()));
  }
  m_request.nFolio = 0;
  EXPECT_EQ(m_host.GetNbFolio(&m_request), n);
  for (int f = 0; f < n; ++f) {
    SCOPED_TRACE(f);
    m_device.runs.clear();
    m_request.nFolio = f;
    m_host.DrawFolio(&m_request);
    std::vector<std::string> twice = once[f];
    twice.insert(twice.end(), once[f].begin(), once[f].end());
    EXPECT_FALSE(once[f].empty());
    EXPECT_EQ(m_device.runs, twice);
  }
}

TEST_F(EntryPoints, ListFilledFromTwoVersionsDrawsEachFolioInListOrder) {
  // The first fill from a source of 14 lines (3 folios), the second after the source grew to
  // 30 lines (5 folios): folios 0 to 2 draw the first fill's job, then the second's; folios
  // 3 and 4 only the second's.
  m_host.Load(&m_request);
  m_request.nFolio = 0;
  ASSERT_EQ(m_host.GetNbFolio(&m_request), 3);
  std::vector<std::vector<std::string>> first;
  for (int f = 0; f < 3; ++f) first.push_back(DrawFolioOnly(f));
  std::string longer = "PROGRAM P\n";
  for (int i = 1; i <= 30; ++i) longer += "other := " + std::to_string(i) + ";\n";
  longer += "END_PROGRAM\n";
  m_dir.Write("p.st", longer);
  m_request.nFolio = 0;
  ASSERT_EQ(m_host.GetNbFolio(&m_request), 5);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    std::vector<std::string> drawn = DrawFolioOnly(f);
    ASSERT_FALSE(drawn.empty());
    size_t firstCount = 0;
    if (f < 3) {
      firstCount = first[f].size();
      ASSERT_GT(drawn.size(), firstCount);
      EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + firstCount), first[f]);
    }
    for (size_t i = firstCount; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].find("line :="), std::string::npos) << drawn[i];
    }
    EXPECT_NE(drawn.back().find("other :="), std::string::npos) << drawn.back();
  }
}

TEST_F(EntryPoints, CountOnlyStoresNothingAndGivesTheSameCountAndRcUsed) {
  m_host.Load(&m_request);
  m_request.nFolio = kCountOnlyFolio;
  const int counted = m_host.GetNbFolio(&m_request);
  const RECT countedUsed = m_request.rcUsed;
  EXPECT_TRUE(DrawAll(counted).empty());
  m_request.rcUsed = {};
  m_request.nFolio = 0;
  EXPECT_EQ(m_host.GetNbFolio(&m_request), counted);
  EXPECT_EQ(memcmp(&m_request.rcUsed, &countedUsed, sizeof(RECT)), 0);
  EXPECT_FALSE(DrawAll(counted).empty());
}

TEST_F(EntryPoints, UnreadableSourceReturnsOneAndLeavesRcUsedAlone) {
  const std::string missing = m_dir.File("missing.st");
  const std::string empty = m_dir.Write("empty.st", "");
  for (const std::string* path : {&missing, &empty}) {
    SCOPED_TRACE(*path);
    m_request.strSourcePath = path->c_str();
    m_host.Load(&m_request);
    memset(&m_request.rcUsed, 0xA5, sizeof m_request.rcUsed);
    unsigned char before[sizeof(RECT)];
    memcpy(before, &m_request.rcUsed, sizeof before);
    m_request.nFolio = 0;
    EXPECT_EQ(m_host.GetNbFolio(&m_request), 1);
    EXPECT_EQ(memcmp(before, &m_request.rcUsed, sizeof before), 0);
    EXPECT_TRUE(DrawAll(1).empty());
  }
}

// The stand-in hands out "pw" with each attribute. A plain file opens with no password
// (no default key here) and is refused with a non-empty one, so whether the module passed
// the buffer on shows in the count's rcUsed.
TEST_F(EntryPoints, AttributesThreeAndFourIgnoreTheBuffer) {
  struct Row {
    const char* what;
    int attribute;
    bool read;
  } rows[] = {
      {"3: no password entered", kYteNoPasswordEntered, true},
      {"4: password refused", kYtePasswordRefused, true},
      {"1: protected, the buffer is the password", kYteProtected, false},
      {"0: unprotected, the buffer is the password", kYteUnprotected, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(YTESetPOUEnteredAttributes(42, "pw", row.attribute), 1);
    m_request.rcUsed = {-1, -1, -1, -1};
    m_request.nFolio = kCountOnlyFolio;
    const int n = m_host.GetNbFolio(&m_request);
    EXPECT_EQ(m_request.rcUsed.left != -1, row.read);
    EXPECT_EQ(n, row.read ? 3 : 1);
  }
}

TEST_F(EntryPoints, ProtectedSourceIsReadWithTheEnteredPassword) {
  const char* src = TARVEL_TEST_SOURCE_DIR;
  const std::string recipe = std::string(src) + "/examples/mixing_recipe.st";
  std::string password =
      tarvel::testing::ReadFileBytes(std::string(src) + "/examples/mixing_recipe.password");
  password = password.substr(0, password.find('\n'));
  m_request.strSourcePath = recipe.c_str();
  m_request.nFolio = kCountOnlyFolio;
  struct Row {
    const char* what;
    std::string entered;
    bool read;
  } rows[] = {
      {"right password", password, true},
      {"wrong password", password + "!", false},
      {"no password", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    YTESetPOUEnteredAttributes(42, row.entered.c_str(), kYteProtected);
    m_request.rcUsed = {-1, -1, -1, -1};
    m_host.GetNbFolio(&m_request);
    EXPECT_EQ(m_request.rcUsed.left != -1, row.read);
  }
}

}  // namespace
