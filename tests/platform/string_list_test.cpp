// CStringList: order, walking by position, emptying.
#include "platform/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Walk(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
    out.emplace_back(list.GetNext(pos).GetString());
  return out;
}

TEST(PlatformStringList, KeepsTheOrderOfAdding) {
  CStringList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  CString shared("FB_Shared");
  POSITION first = list.AddTail("FB_One");
  list.AddTail("");
  list.AddTail(shared);
  list.AddTail(nullptr);  // counts as empty, as a CString made from null
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"FB_One", "", "FB_Shared", ""}));

  // A string reached through its position can be changed in place; the caller's copy stays.
  POSITION pos = first;
  list.GetNext(pos) = "FB_Changed";
  list.GetNext(pos);
  list.GetNext(pos) += "_2";
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"FB_Changed", "", "FB_Shared_2", ""}));
  EXPECT_STREQ(shared, "FB_Shared");
}

TEST(PlatformStringList, RemoveAllEmptiesAndTheListIsUsableAgain) {
  CStringList list;
  for (int i = 0; i < 10000; ++i) list.AddTail("x");
  EXPECT_EQ(list.GetSize(), 10000);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  list.RemoveAll();
  list.AddTail("again");
  EXPECT_EQ(Walk(list), std::vector<std::string>{"again"});
  // The list is destroyed with a string in it: the sanitizer build checks nothing leaks.
}

}  // namespace
