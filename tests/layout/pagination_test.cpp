// Pagination on the test device: folio capacity, folio texts, rectangles, stored jobs, the
// numbering state, folios too small for the rule, and the cursor-based layout against the
// plain reading on random texts.
#include "layout/pagination.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "host/job.h"
#include "host/registry.h"
#include "layout/layout_reference.h"
#include "platform/mbcs.h"
#include "support/record_matchers.h"

extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

using tarvel::testing::Escaped;

// The alternate font of the fixture: W 12, H 24, E 4, so one line is 28 high.
constexpr int kLine = 28;

class LayoutPagination : public ::testing::Test {
 protected:
  LayoutPagination() {
    m_text = m_gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
    m_alt = m_gdi.AddFont(tarvel::dev::TestFont("alt", 12, 24, 4));
    m_gdi.Use("text");
  }
  ~LayoutPagination() override { KWPrnRelease(); }

  PrnRequest Request(RECT first, RECT next, int folio = 0) {
    PrnRequest r{};
    r.hDC = m_gdi.hdc();
    r.rcFirst = first;
    r.rcNext = next;
    r.rcUsed = RECT{-1, -1, -1, -1};
    r.pTextFont = m_text;
    r.pAltFont = m_alt;
    r.nFolio = folio;
    r.nKey0 = 7;
    r.lPouId = 42;
    return r;
  }

  // Lays `text` out for drawing; returns the folio count.
  int Layout(PrnRequest& r, const char* text) {
    KWPrnLoad(&r);
    RECT work = r.rcFirst;
    int folio = 1;
    LayoutFolios(r, CString(text), work, folio);
    return folio;
  }

  std::vector<RV_CPrnJob*> Jobs(const PrnRequest& r) {
    std::vector<RV_CPrnJob*> jobs;
    if (CObArray* list = FindFolioList(RequestKey(r)))
      for (int i = 0; i < list->GetSize(); ++i)
        jobs.push_back(static_cast<RV_CPrnJob*>(list->GetAt(i)));
    return jobs;
  }

  tarvel::testing::GdiFixture m_gdi;
  CFont* m_text = nullptr;
  CFont* m_alt = nullptr;
};

TEST_F(LayoutPagination, OneShortLine) {
  PrnRequest r = Request({100, 200, 700, 200 + 10 * kLine}, {0, 0, 0, 0});
  EXPECT_EQ(Layout(r, "abc\r\n"), 1);
  std::vector<RV_CPrnJob*> jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]->m_nFolio, 0);
  EXPECT_EQ(jobs[0]->m_strText, "abc\r\n");
  EXPECT_EQ(jobs[0]->m_nFirstLine, 1);
  EXPECT_FALSE(jobs[0]->m_bStartsInsideLine);
  EXPECT_EQ(g_nLineCount, 2);
  // The gutter string "2  ", measured in the alternate font.
  EXPECT_EQ(g_nGutterWidth, 3 * 12);
  int gutterMeasures = 0;
  for (const auto* op : tarvel::testing::OpsOf<tarvel::dev::TextExtentOp>(m_gdi.device().record()))
    gutterMeasures += op->text == "2  " && op->font == "alt" && op->cx == 36 ? 1 : 0;
  EXPECT_EQ(gutterMeasures, 1);
  // The alternate font was selected for the layout and the text font put back after it.
  auto selects = tarvel::testing::OpsOf<tarvel::dev::SelectFontOp>(m_gdi.device().record());
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0]->font, "alt");
  EXPECT_EQ(selects[1]->font, "text");
  EXPECT_EQ(jobs[0]->m_nGutterWidth, 3 * 12);
  const RECT text{100, 200, 700, 200 + kLine};
  EXPECT_EQ(jobs[0]->m_rcText.left, text.left);
  EXPECT_EQ(jobs[0]->m_rcText.top, text.top);
  EXPECT_EQ(jobs[0]->m_rcText.right, text.right);
  EXPECT_EQ(jobs[0]->m_rcText.bottom, text.bottom);
  EXPECT_EQ(r.rcUsed.left, 100);
  EXPECT_EQ(r.rcUsed.top, 200);
  EXPECT_EQ(r.rcUsed.right, 700);
  EXPECT_EQ(r.rcUsed.bottom, 200 + kLine);
  EXPECT_EQ(g_nNextLineNumber, 2);
}

TEST_F(LayoutPagination, FoliosAndRectangles) {
  struct Row {
    const char* what;
    const char* text;
    int lines;  // rcFirst and rcNext are this many line heights tall (plus a rest)
    std::vector<const char*> folios;
    std::vector<int> firstLines;
    int usedLines;  // height of rcUsed in line heights
  } rows[] = {
      {"a full folio holds N - 1 pieces",
       "1\r\n2\r\n3\r\n4\r\n5\r\n",
       4,
       {"1\r\n2\r\n3\r\n", "4\r\n5\r\n"},
       {1, 4},
       2},
      {"a text that ends with the (N - 1)th piece ends on that folio",
       "1\r\n2\r\n3\r\n",
       4,
       {"1\r\n2\r\n3\r\n"},
       {1},
       3},
      {"a line of three pieces: CR between them, the line numbered once",
       "aaaa bbbb cccc\r\nz\r\n",
       6,
       {"aaaa \rbbbb \rcccc\r\nz\r\n"},
       {1},
       4},
      {"a line broken at the bottom of a folio goes on at the top of the next, without CR",
       "1\r\naaaa bbbb\r\n3\r\n",
       3,
       {"1\r\naaaa ", "bbbb\r\n3\r\n"},
       {1, 3},
       2},
      {"an empty body line is a piece of its own", "\r\n\r\nx\r\n", 5, {"\r\n\r\nx\r\n"}, {1}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KWPrnRelease();
    // Pieces are wrapped to 100 - 48 (gutter "NN  " or "N  ") ...; the rests keep N whole.
    const RECT first{0, 50, 120, 50 + row.lines * kLine + kLine / 2};
    const RECT next{30, 10, 90, 10 + row.lines * kLine + 3};
    PrnRequest r = Request(first, next);
    EXPECT_EQ(Layout(r, row.text), static_cast<int>(row.folios.size()));
    std::vector<RV_CPrnJob*> jobs = Jobs(r);
    ASSERT_EQ(jobs.size(), row.folios.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "folio " << i);
      EXPECT_EQ(jobs[i]->m_nFolio, static_cast<int>(i));
      EXPECT_EQ(Escaped(jobs[i]->m_strText), Escaped(row.folios[i]));
      EXPECT_EQ(jobs[i]->m_nFirstLine, row.firstLines[i]);
      // Later folios: left and right of rcFirst, top and bottom from rcNext.
      const RECT& area = i == 0 ? first : next;
      EXPECT_EQ(jobs[i]->m_rcText.left, first.left);
      EXPECT_EQ(jobs[i]->m_rcText.right, first.right);
      EXPECT_EQ(jobs[i]->m_rcText.top, area.top);
      const bool last = i + 1 == jobs.size();
      // A full folio's rectangle is N line heights tall, the last one's as tall as its pieces.
      EXPECT_EQ(jobs[i]->m_rcText.bottom, area.top + (last ? row.usedLines : row.lines) * kLine);
    }
    const RECT& used = jobs.size() == 1 ? first : next;
    EXPECT_EQ(r.rcUsed.left, used.left);
    EXPECT_EQ(r.rcUsed.top, used.top);
    EXPECT_EQ(r.rcUsed.right, used.right);
    EXPECT_EQ(r.rcUsed.bottom, used.top + row.usedLines * kLine);
  }
}

TEST_F(LayoutPagination, BrokenLineAtFolioEndMarksTheNextFolio) {
  // N = 3: two pieces per folio. Line 2 breaks into "aaaa " and "bbbb" across folios 1 and 2.
  PrnRequest r = Request({0, 0, 120, 3 * kLine}, {0, 0, 120, 3 * kLine});
  EXPECT_EQ(Layout(r, "1\r\naaaa bbbb\r\n3\r\n"), 2);
  std::vector<RV_CPrnJob*> jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[0]->m_bStartsInsideLine);
  EXPECT_TRUE(jobs[1]->m_bStartsInsideLine);
  // The first source line that begins on folio 2 is line 3.
  EXPECT_EQ(jobs[1]->m_nFirstLine, 3);
  EXPECT_EQ(g_nNextLineNumber, 4);
}

TEST_F(LayoutPagination, CountOnlyStoresNothingAndCountsTheSame) {
  const char* text = "alpha beta gamma delta\r\n\r\nepsilon\tzeta\r\neta\r\n";
  PrnRequest drawn = Request({0, 0, 150, 3 * kLine}, {5, 7, 140, 7 + 4 * kLine});
  int count = Layout(drawn, text);
  ASSERT_GT(count, 2);
  ASSERT_EQ(Jobs(drawn).size(), static_cast<size_t>(count));

  KWPrnRelease();
  PrnRequest counted = Request(drawn.rcFirst, drawn.rcNext, kCountOnlyFolio);
  EXPECT_EQ(Layout(counted, text), count);
  EXPECT_TRUE(Jobs(counted).empty());
  EXPECT_EQ(counted.rcUsed.left, drawn.rcUsed.left);
  EXPECT_EQ(counted.rcUsed.top, drawn.rcUsed.top);
  EXPECT_EQ(counted.rcUsed.right, drawn.rcUsed.right);
  EXPECT_EQ(counted.rcUsed.bottom, drawn.rcUsed.bottom);

  // Without a list under the key the layout runs all the same and keeps nothing.
  KWPrnRelease();
  PrnRequest unlisted = Request(drawn.rcFirst, drawn.rcNext);
  RECT work = unlisted.rcFirst;
  int folio = 1;
  LayoutFolios(unlisted, CString(text), work, folio);
  EXPECT_EQ(folio, count);
  EXPECT_EQ(unlisted.rcUsed.bottom, drawn.rcUsed.bottom);
}

TEST_F(LayoutPagination, CountTextLines) {
  struct Row {
    const char* text;
    int count;
  } rows[] = {{"", 1},    {"\r\n", 1},   {"a\r\nb\r\n", 3}, {"\r\na\r\n", 2},
              {"abc", 1}, {"\r\r\r", 3}, {"a\rb", 2}};
  for (const Row& row : rows) EXPECT_EQ(CountTextLines(row.text), row.count) << Escaped(row.text);
  // A CR is never a trail byte: after a lone lead byte it still ends the line, while a
  // trail byte in the lead range does not count as a lead byte.
  _setmbcp(932);
  EXPECT_EQ(CountTextLines("a\x88\r\nb\r\n"), 3);
  EXPECT_EQ(CountTextLines("\xE9\r\n\xE9\r\n"), 3);
  EXPECT_EQ(CountTextLines("\x88\x88\r\nb"), 2);
  _setmbcp(1252);
  EXPECT_EQ(CountTextLines("a\x88\r\nb\r\n"), 3);
}

TEST_F(LayoutPagination, LayoutFolioTakesOneFolioOffTheText) {
  PrnRequest r = Request({0, 0, 120, 3 * kLine}, {0, 100, 120, 100 + 3 * kLine});
  KWPrnLoad(&r);
  g_nLineCount = 4;
  g_nNextLineNumber = 1;
  g_bContinuation = FALSE;
  CString text("1\r\naaaa bbbb\r\n3\r\n");
  RECT work = r.rcFirst;
  int folio = 1;
  LayoutFolio(r, text, work, folio);
  EXPECT_EQ(Escaped(text), Escaped("bbbb\r\n3\r\n"));
  EXPECT_EQ(folio, 2);
  EXPECT_TRUE(g_bContinuation);
  CString empty;
  LayoutFolio(r, empty, work, folio);  // an empty text changes nothing
  EXPECT_EQ(folio, 2);
  ASSERT_EQ(Jobs(r).size(), 1u);
  EXPECT_EQ(Escaped(Jobs(r)[0]->m_strText), Escaped("1\r\naaaa "));
}

// The folio texts joined, the CRs that layout puts between pieces of one line taken out.
std::string JoinFolios(const std::vector<RV_CPrnJob*>& jobs) {
  std::string all;
  for (const RV_CPrnJob* job : jobs)
    all.append(job->m_strText.GetString(), job->m_strText.GetLength());
  std::string body;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] != '\r' || (i + 1 < all.size() && all[i + 1] == '\n')) body += all[i];
  return body;
}

TEST_F(LayoutPagination, LayoutEndsAndLosesNothingOnFoliosTooSmall) {
  const char* body = "alpha beta\r\n\r\nan-overlong-word-without-any-break\r\n\tx\r\n";
  struct Row {
    const char* what;
    RECT first;
    RECT next;
    int h;  // height and external leading of the alternate font
    int e;
    int folios;  // expected count; 0: only check that layout ends
  } rows[] = {
      {"folios one line height tall take one piece each",
       {0, 0, 200, kLine},
       {0, 0, 200, kLine},
       24,
       4,
       0},
      {"folios upside down take one piece each", {0, 100, 200, 0}, {0, 500, 200, 10}, 24, 4, 0},
      {"a later folio too small", {0, 0, 200, 10 * kLine}, {0, 0, 200, 1}, 24, 4, 0},
      {"a font without height (line height 0)", {0, 0, 200, 100}, {0, 0, 200, 100}, 0, 0, 0},
      {"a font whose line height is negative", {0, 0, 200, 100}, {0, 0, 200, 100}, 0, -3, 0},
      {"a width where not even one character fits beside the gutter",
       {0, 0, 40, 10 * kLine},
       {0, 0, 40, 10 * kLine},
       24,
       4,
       0},
      {"a width of nothing", {50, 0, 50, 10 * kLine}, {0, 0, 0, 10 * kLine}, 24, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KWPrnRelease();
    m_alt = m_gdi.AddFont(tarvel::dev::TestFont("alt", 12, row.h, row.e));
    PrnRequest r = Request(row.first, row.next);
    int count = Layout(r, body);
    std::vector<RV_CPrnJob*> jobs = Jobs(r);
    ASSERT_EQ(jobs.size(), static_cast<size_t>(count));
    EXPECT_EQ(JoinFolios(jobs), body);
    for (const RV_CPrnJob* job : jobs) EXPECT_FALSE(job->m_strText.IsEmpty());
  }
  // Folios one line height tall: one piece each, each rectangle two line heights tall.
  KWPrnRelease();
  m_alt = m_gdi.AddFont(tarvel::dev::TestFont("alt", 12, 24, 4));
  PrnRequest r = Request({0, 0, 400, kLine}, {0, 0, 400, kLine});
  EXPECT_EQ(Layout(r, "a\r\nb\r\nc\r\n"), 3);
  std::vector<RV_CPrnJob*> jobs = Jobs(r);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0]->m_strText, "a\r\n");
  EXPECT_EQ(jobs[0]->m_rcText.bottom, 2 * kLine);
  EXPECT_EQ(r.rcUsed.bottom, kLine);
}

// ---- The cursor-based layout against the plain reading. ----

std::string RandomBody(std::mt19937& rng, bool extracted) {
  std::uniform_int_distribution<int> kind(0, 15);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string s;
  int parts = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int p = 0; p < parts; ++p) {
    switch (kind(rng)) {
      case 0:
      case 1:
        s += "\r\n";
        break;
      case 2:
        s += extracted ? "\r\n" : "\r";
        break;
      case 3:
        s += extracted ? "\t" : "\r\r";
        break;
      case 4:
        s += "\t";
        break;
      case 5:
        s += " ";
        break;
      case 6:
        s += ".:;&"[std::uniform_int_distribution<int>(0, 3)(rng)];
        break;
      case 7:
        s += "\b";
        break;
      case 8:
        for (int i = 0, n = std::uniform_int_distribution<int>(10, 60)(rng); i < n; ++i)
          s += static_cast<char>(letter(rng));
        break;
      case 9:
        s += static_cast<char>(0x88 + std::uniform_int_distribution<int>(0, 8)(rng));
        s += static_cast<char>(0x9F + std::uniform_int_distribution<int>(0, 40)(rng));
        break;
      case 10: {
        // UTF-8 characters of every length, and the bad forms: stray continuation bytes,
        // truncated, overlong and surrogate sequences, values above U+10FFFF.
        static const char* const kForms[] = {
            "\xC3\xA9", "\xCE\xA9", "\xE6\xBC\xA2", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
            "e\xCC\x81", "\x80",     "\xBF\xBF",     "\xE6\xBC",     "\xF0\x9F\x98",
            "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
            "\xC3"};
        s += kForms[std::uniform_int_distribution<size_t>(0, std::size(kForms) - 1)(rng)];
        break;
      }
      default:
        for (int i = 0, n = std::uniform_int_distribution<int>(1, 9)(rng); i < n; ++i)
          s += static_cast<char>(letter(rng));
    }
  }
  if (extracted && (s.size() < 2 || s.compare(s.size() - 2, 2, "\r\n") != 0)) s += "\r\n";
  return s;
}

void ExpectSameFolios(tarvel::testing::GdiFixture& gdi, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int codePage = std::array<int, 4>{932, 65001, 1252, 65001}[pick(0, 3)];
  _setmbcp(codePage);
  tarvel::dev::TestFont altMetrics("alt", pick(1, 14), pick(0, 30), pick(-2, 6));
  for (int i = 0, n = pick(0, 6); i < n; ++i)
    altMetrics.byteWidths[static_cast<unsigned char>(pick(0, 255))] = pick(0, 30);
  CFont* alt = gdi.AddFont(altMetrics);
  std::string body = RandomBody(rng, pick(0, 1) == 0);

  PrnRequest r{};
  r.hDC = gdi.hdc();
  r.pAltFont = alt;
  r.nKey0 = static_cast<int32_t>(seed);
  const int left = pick(-50, 50);
  r.rcFirst = RECT{left, pick(-20, 40), left + pick(-10, 400), 0};
  r.rcFirst.bottom = r.rcFirst.top + pick(-30, 300);
  r.rcNext = RECT{pick(-50, 50), pick(-20, 40), pick(0, 400), 0};
  r.rcNext.bottom = r.rcNext.top + pick(-30, 300);
  r.rcUsed = RECT{-7, -7, -7, -7};
  r.nFolio = 0;
  CString text(body.data(), static_cast<int>(body.size()));

  tarvel::testing::ReferenceLayout expected = tarvel::testing::ReferenceLayoutFolios(r, text);

  KWPrnLoad(&r);
  RECT work = r.rcFirst;
  int folio = 1;
  LayoutFolios(r, text, work, folio);
  CObArray* list = FindFolioList(RequestKey(r));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(folio, expected.folioCount) << "seed " << seed;
  ASSERT_EQ(list->GetSize(), static_cast<int>(expected.folios.size())) << "seed " << seed;
  for (int i = 0; i < list->GetSize(); ++i) {
    const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(i));
    const tarvel::testing::ReferenceFolio& want = expected.folios[static_cast<size_t>(i)];
    SCOPED_TRACE(testing::Message() << "seed " << seed << " folio " << i);
    ASSERT_EQ(Escaped(job->m_strText), Escaped(want.text));
    ASSERT_EQ(job->m_nFolio, want.folio);
    ASSERT_EQ(job->m_nFirstLine, want.firstLine);
    ASSERT_EQ(job->m_nGutterWidth, want.gutterWidth);
    ASSERT_EQ(job->m_bStartsInsideLine != FALSE, want.startsInsideLine);
    ASSERT_EQ(job->m_rcText.left, want.rcText.left);
    ASSERT_EQ(job->m_rcText.top, want.rcText.top);
    ASSERT_EQ(job->m_rcText.right, want.rcText.right);
    ASSERT_EQ(job->m_rcText.bottom, want.rcText.bottom);
  }
  ASSERT_EQ(r.rcUsed.left, expected.rcUsed.left) << "seed " << seed;
  ASSERT_EQ(r.rcUsed.top, expected.rcUsed.top) << "seed " << seed;
  ASSERT_EQ(r.rcUsed.right, expected.rcUsed.right) << "seed " << seed;
  ASSERT_EQ(r.rcUsed.bottom, expected.rcUsed.bottom) << "seed " << seed;
  ASSERT_EQ(g_nLineCount, expected.lineCount) << "seed " << seed;
  ASSERT_EQ(g_nNextLineNumber, expected.nextLineNumber) << "seed " << seed;

  // Counting only gives the same count and used rectangle.
  r.nFolio = kCountOnlyFolio;
  r.rcUsed = RECT{-7, -7, -7, -7};
  work = r.rcFirst;
  folio = 1;
  LayoutFolios(r, text, work, folio);
  ASSERT_EQ(folio, expected.folioCount) << "seed " << seed;
  ASSERT_EQ(r.rcUsed.bottom, expected.rcUsed.bottom) << "seed " << seed;
  ASSERT_EQ(list->GetSize(), static_cast<int>(expected.folios.size())) << "seed " << seed;
  _setmbcp(1252);
}

TEST_F(LayoutPagination, SameFoliosAsThePlainReading) {
  m_gdi.device().SetRecordMeasuring(false);
  for (unsigned seed = 1; seed <= 400; ++seed) {
    ExpectSameFolios(m_gdi, seed);
    if (HasFatalFailure()) break;
    KWPrnRelease();
  }
  _setmbcp(1252);
}

TEST_F(LayoutPagination, LargeTextHandedOverLaysOutAsOneStillShared) {
  // A text of several megabytes handed over to the layout gives back its memory as it goes;
  // the folios must be exactly those of the same text laid out while the caller still holds
  // it (then nothing is given back).
  std::string body;
  std::mt19937 random(15);
  while (body.size() < (5u << 20)) {
    const int words = static_cast<int>(random() % 12);
    for (int w = 0; w < words; ++w) body += std::string(1 + random() % 9, 'a' + random() % 26) + " ";
    body += random() % 5 == 0 ? "\t;.\r\n" : "\r\n";
  }
  PrnRequest kept = Request({100, 200, 700, 200 + 10 * kLine}, {100, 50, 700, 50 + 40 * kLine});
  PrnRequest handed = kept;
  handed.lPouId = 43;
  KWPrnLoad(&kept);
  KWPrnLoad(&handed);
  const CString text(body.data(), static_cast<int>(body.size()));
  RECT work = kept.rcFirst;
  int keptCount = 1;
  LayoutFolios(kept, text, work, keptCount);
  work = handed.rcFirst;
  int handedCount = 1;
  LayoutFolios(handed, CString(body.data(), static_cast<int>(body.size())), work, handedCount);
  EXPECT_EQ(CString(body.data(), static_cast<int>(body.size())), text) << "a shared text is kept";
  ASSERT_GT(keptCount, 100);
  ASSERT_EQ(handedCount, keptCount);
  std::vector<RV_CPrnJob*> a = Jobs(kept), b = Jobs(handed);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i]->m_strText, b[i]->m_strText) << "folio " << i;
    ASSERT_EQ(a[i]->m_nFirstLine, b[i]->m_nFirstLine) << "folio " << i;
  }
  EXPECT_EQ(kept.rcUsed.bottom, handed.rcUsed.bottom);
}

}  // namespace
