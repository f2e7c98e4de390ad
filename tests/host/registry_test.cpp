// The folio registry through KWPrnLoad and KWPrnRelease, and the request key.
#include "host/registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host/job.h"

// Works the registry from two sides: the C entry points declared here create and drop folio lists,
// while FindFolioList and StoreFolioJob look inside between those calls. RequestKey joins the
// sides, because a list loaded for a request is looked up by the text made from its five key
// numbers. The registry is a global shared by the tests, so the fixture empties it after each one.
// The last test stands apart and checks only a new job's defaults.
extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

PrnRequest MakeRequest(int k0, long k1, long k2, long k3, long pou) {
  PrnRequest r{};
  r.nKey0 = k0;
  r.lKey1 = static_cast<LONG>(k1);
  r.lKey2 = static_cast<LONG>(k2);
  r.lKey3 = static_cast<LONG>(k3);
  r.lPouId = static_cast<LONG>(pou);
  return r;
}

class HostRegistry : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so lists left behind cannot upset the counts in
  // the next test.
  void TearDown() override { KWPrnRelease(); }
};

// The key is the five numbers in signed decimal, joined by underscores with the POU id last. A
// minus sign stays, so -1 as the third number gives "3_10_-1_0_42".
TEST_F(HostRegistry, KeyFormatting) {
  struct Row {
    PrnRequest r;
    const char* expected;
  } rows[] = {
      {MakeRequest(3, 10, -1, 0, 42), "3_10_-1_0_42"},
      {MakeRequest(0, 0, 0, 0, 0), "0_0_0_0_0"},
      {MakeRequest(INT_MIN, INT_MAX, INT_MIN, -1, INT_MAX),
       "-2147483648_2147483647_-2147483648_-1_2147483647"},
  };
  for (const Row& row : rows) EXPECT_EQ(RequestKey(row.r), row.expected);
}

TEST_F(HostRegistry, LoadTwiceLeavesOneEmptyList) {
  PrnRequest r = MakeRequest(1, 2, 3, 4, 5);
  EXPECT_EQ(KWPrnLoad(&r), 1);
  CObArray* first = FindFolioList("1_2_3_4_5");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(StoreFolioJob("1_2_3_4_5", new RV_CPrnJob));
  EXPECT_EQ(first->GetSize(), 1);
  EXPECT_EQ(KWPrnLoad(&r), 1);  // the old list and its job are freed (ASan checks)
  EXPECT_EQ(g_folioRegistry->GetCount(), 1);
  // Looked up anew because `first` points to the freed list and must not be used after the second
  // load.
  CObArray* second = FindFolioList("1_2_3_4_5");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetSize(), 0);
}

TEST_F(HostRegistry, KeysDifferingInPouIdKeepSeparateLists) {
  PrnRequest a = MakeRequest(1, 2, 3, 4, 5);
  PrnRequest b = MakeRequest(1, 2, 3, 4, 6);
  KWPrnLoad(&a);
  KWPrnLoad(&b);
  StoreFolioJob(RequestKey(a), new RV_CPrnJob);
  StoreFolioJob(RequestKey(b), new RV_CPrnJob);
  // One job against two makes the sizes differ, so jobs filed under the wrong key would show.
  StoreFolioJob(RequestKey(b), new RV_CPrnJob);
  EXPECT_EQ(FindFolioList(RequestKey(a))->GetSize(), 1);
  EXPECT_EQ(FindFolioList(RequestKey(b))->GetSize(), 2);
  KWPrnRelease();
  EXPECT_EQ(FindFolioList(RequestKey(a)), nullptr);
  EXPECT_EQ(FindFolioList(RequestKey(b)), nullptr);
  // Release removes the entries but keeps the registry object, which is still read here.
  EXPECT_EQ(g_folioRegistry->GetCount(), 0);
}

TEST_F(HostRegistry, ReleaseOnEmptyRegistryAndStoreWithoutList) {
  KWPrnRelease();
  KWPrnRelease();
  EXPECT_EQ(g_folioRegistry->GetCount(), 0);
  // StoreFolioJob takes the job over even when it returns false, so the caller must not delete it.
  EXPECT_FALSE(StoreFolioJob("9_9_9_9_9", new RV_CPrnJob)) << "destroyed, not stored";
  EXPECT_EQ(FindFolioList("9_9_9_9_9"), nullptr);
}

TEST_F(HostRegistry, LoadLeavesEveryFieldAsTheHostPutIt) {
  // Filled as a C host would: a byte pattern, and a plain char* where the path goes.
  alignas(PrnRequest) unsigned char raw[sizeof(PrnRequest)];
  memset(raw, 0xA5, sizeof raw);
  const char* path = "src/main.st";
  // Copied as bytes because no string object was constructed in this memory for an assignment to
  // work on.
  memcpy(raw + offsetof(PrnRequest, strSourcePath), &path, sizeof path);
  auto* r = reinterpret_cast<PrnRequest*>(raw);
  r->nKey0 = 3;
  unsigned char before[sizeof raw];
  // The snapshot must follow the last write to the record, or the comparison would report the
  // test's own changes.
  memcpy(before, raw, sizeof raw);
  EXPECT_EQ(KWPrnLoad(r), 1);
  EXPECT_EQ(memcmp(before, raw, sizeof raw), 0);
  EXPECT_NE(FindFolioList(RequestKey(*r)), nullptr);
}

TEST_F(HostRegistry, ListFindsEveryJobOfAFolioInListOrder) {
  // Filled twice in folio order, then with folio numbers out of order, repeated and outside
  // anything the pagination gives: the index finds what a walk over the list finds.
  const int folios[] = {0, 1, 2, 3, 0, 1, 2, 3, 7, 2, -1, 5, INT_MAX, -1, 0, 1 << 24, INT_MIN};
  PrnRequest r = MakeRequest(1, 2, 3, 4, 5);
  KWPrnLoad(&r);
  for (int folio : folios) {
    RV_CPrnJob* job = new RV_CPrnJob;
    job->m_nFolio = folio;
    ASSERT_TRUE(StoreFolioJob(RequestKey(r), job));
  }
  const FolioList* list = FindFolioList(RequestKey(r));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetSize(), static_cast<int>(std::size(folios)));
  const int asked[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, INT_MAX, INT_MIN, 1 << 24, 1000000};
  for (int folio : asked) {
    SCOPED_TRACE(folio);
    std::vector<int> walked, indexed;
    for (int i = 0; i < list->GetSize(); ++i) {
      if (static_cast<const RV_CPrnJob*>(list->GetAt(i))->m_nFolio == folio) walked.push_back(i);
    }
    // Positions must come out ascending, and a negative one ends the chain. Folio 2 gives 2, 6, 9
    // and folio -1 gives 10, 13.
    for (int i = list->FirstOfFolio(folio); i >= 0; i = list->NextOfFolio(i)) indexed.push_back(i);
    EXPECT_EQ(indexed, walked);
  }
  EXPECT_EQ(list->FirstOfFolio(4), -1);
}

TEST(HostJob, FreshJob) {
  RV_CPrnJob job;
  EXPECT_EQ(job.m_nFolio, 0);
  EXPECT_TRUE(job.m_strText.IsEmpty());
  // The OR is zero only when all four edges are zero.
  EXPECT_EQ(job.m_rcText.left | job.m_rcText.top | job.m_rcText.right | job.m_rcText.bottom, 0);
  EXPECT_EQ(job.m_nFirstLine, 0);
  EXPECT_EQ(job.m_nGutterWidth, 0);
  EXPECT_STREQ(job.GetRuntimeClass()->m_lpszClassName, "RV_CPrnJob");
  EXPECT_TRUE(job.IsKindOf(RUNTIME_CLASS(CObject)));
}

}  // namespace
