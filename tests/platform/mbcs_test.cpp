// The process code page and the lead-byte tests.
#include "platform/mbcs.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformMbcs, LeadByteRangesPerCodePage) {
  struct Row {
    int cp;
    unsigned lead;
    int expected;
  } rows[] = {
      {1252, 0x81, 0}, {1252, 0xE0, 0}, {932, 0x80, 0}, {932, 0x81, 1}, {932, 0x9F, 1},
      {932, 0xA0, 0},  {932, 0xDF, 0},  {932, 0xE0, 1}, {932, 0xFC, 1}, {932, 0xFD, 0},
      {936, 0x81, 1},  {936, 0xFE, 1},  {936, 0xFF, 0}, {949, 0xA0, 1}, {950, 0x80, 0},
      {950, 0xFE, 1},  {932, 'A', 0},
  };
  int old = _getmbcp();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cp << " " << std::hex << r.lead);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    EXPECT_EQ(_ismbblead(r.lead) != 0, r.expected != 0);
  }
  EXPECT_EQ(_setmbcp(65001), -1) << "unsupported code page";
  _setmbcp(old);
}

TEST(PlatformMbcs, ContextLeadJudgedFromTheStart) {
  int old = _getmbcp();
  ASSERT_EQ(_setmbcp(932), 0);
  // 0x81 0x81 0x81 'a': lead, trail, lead, 'a'.
  const unsigned char s[] = {0x81, 0x81, 0x81, 'a', 0};
  EXPECT_EQ(_ismbslead(s, s + 0), -1);
  EXPECT_EQ(_ismbslead(s, s + 1), 0) << "a trail byte with a lead value";
  EXPECT_EQ(_ismbslead(s, s + 2), -1);
  EXPECT_EQ(_ismbslead(s, s + 3), 0);
  EXPECT_EQ(_ismbslead(nullptr, s), 0);
  _setmbcp(1252);
  EXPECT_EQ(_ismbslead(s, s), 0);
  _setmbcp(old);
}

}  // namespace
