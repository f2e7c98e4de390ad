// CObArray and CMapStringToOb: what the folio registry relies on.
#include "platform/collections.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Checks the two collections with small objects that carry a number. The containers are handed
// bare pointers to objects living on the stack or in unique_ptrs, so they must never delete what
// they hold. The array test follows positions as elements move; the map tests follow keys through
// replacing, removing and iterating.
class Item : public CObject {
 public:
  explicit Item(int v) : value(v) {}
  int value;
};

TEST(PlatformObArray, AddRemoveAndGrow) {
  CObArray a;
  Item x(1), y(2), z(3);
  EXPECT_EQ(a.Add(&x), 0);
  EXPECT_EQ(a.Add(&y), 1);
  EXPECT_EQ(a.Add(&z), 2);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.GetUpperBound(), 2);
  // Later elements move down one place, so z goes from index 2 to 1.
  a.RemoveAt(1);
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[1], &z);
  a.InsertAt(0, &y);
  EXPECT_EQ(a[0], &y);
  // The array holds y, x, z here. Storing at index 5 grows it to six, and the skipped slots 3 and
  // 4 must read as null.
  a.SetAtGrow(5, &x);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[4], nullptr);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  for (int i = 0; i < 10000; ++i) a.Add(&x);
  EXPECT_EQ(a.GetSize(), 10000);
}

TEST(PlatformMapStringToOb, LookupReplaceRemove) {
  CMapStringToOb m(10);
  Item a(1), b(2), c(3);
  CObject* v = nullptr;
  EXPECT_FALSE(m.Lookup("3_10_-1_0_42", v));
  m.SetAt("3_10_-1_0_42", &a);
  m.SetAt("3_10_-1_0_43", &b);
  ASSERT_TRUE(m.Lookup("3_10_-1_0_42", v));
  EXPECT_EQ(v, &a);
  // The entry is replaced in place, so the count below stays 2.
  m["3_10_-1_0_42"] = &c;  // replaces
  ASSERT_TRUE(m.Lookup("3_10_-1_0_42", v));
  EXPECT_EQ(v, &c);
  EXPECT_EQ(m.GetCount(), 2);
  EXPECT_FALSE(m.Lookup("3_10_-1_0_4", v)) << "keys are exact strings";
  EXPECT_TRUE(m.RemoveKey("3_10_-1_0_43"));
  EXPECT_FALSE(m.RemoveKey("3_10_-1_0_43"));
  EXPECT_EQ(m.GetCount(), 1);
  m.RemoveAll();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetStartPosition(), nullptr);
}

TEST(PlatformMapStringToOb, IterationVisitsEveryEntryOnce) {
  // The sizes lie on both sides of the 10 given to the constructor, plus none and many.
  for (int n : {0, 1, 9, 10, 11, 500}) {
    SCOPED_TRACE(n);
    CMapStringToOb m(10);
    std::map<std::string, Item*> expect;
    // Owns the objects; both maps hold only plain pointers to them.
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < n; ++i) {
      items.push_back(std::make_unique<Item>(i));
      std::string key = "k" + std::to_string(i * 7919);
      m.SetAt(key.c_str(), items.back().get());
      expect[key] = items.back().get();
    }
    // Remove a third to exercise the free list, then add them back.
    for (int i = 0; i < n; i += 3) m.RemoveKey(("k" + std::to_string(i * 7919)).c_str());
    for (int i = 0; i < n; i += 3)
      m.SetAt(("k" + std::to_string(i * 7919)).c_str(), expect["k" + std::to_string(i * 7919)]);
    std::set<std::string> seen;
    POSITION pos = m.GetStartPosition();
    while (pos != nullptr) {
      CString key;
      CObject* v = nullptr;
      m.GetNextAssoc(pos, key, v);
      // A key met twice makes insert report false. Together with the size check below, this proves
      // that no entry is repeated or left out.
      EXPECT_TRUE(seen.insert(key.GetString()).second);
      EXPECT_EQ(v, expect[key.GetString()]);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(n));
    EXPECT_EQ(m.GetCount(), n);
  }
}

}  // namespace
