// The process code page and the lead-byte tests.
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(PlatformMbcs, BytesBelowTheTrailRangeAreNeverTrailBytes) {
  int old = _getmbcp();
  struct Row {
    const char* what;
    int cp;
    const char* text;
    int index;
    bool doubleByte;  // IsDoubleByteChar at `index`
    int ismbslead;    // _ismbslead at `index`
  } rows[] = {
      {"lead + trail", 932, "\x88\x40", 0, true, -1},
      {"lead + CR: a lone lead byte", 932, "\x88\r\n", 0, false, -1},
      {"the CR after it is no trail byte", 932, "\x88\r\n", 1, false, 0},
      {"lead + blank", 936, "\x81 ", 0, false, -1},
      {"lead + ';'", 949, "\xA1;", 0, false, -1},
      {"lead + '?' (0x3F)", 950, "\xA1?", 0, false, -1},
      {"lead + NUL", 932, "\x88", 0, false, -1},
      {"after lead + CR a new character starts", 932, "\x88\r\x88\x88", 2, true, -1},
      {"whose trail byte is no lead byte", 932, "\x88\r\x88\x88", 3, false, 0},
      {"1252 has no double-byte characters", 1252, "\x88\x40", 0, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    const auto* s = reinterpret_cast<const unsigned char*>(r.text);
    const size_t n = strlen(r.text);
    const size_t left = n - static_cast<size_t>(r.index);
    EXPECT_EQ(tarvel::IsDoubleByteChar(s + r.index, left), r.doubleByte);
    EXPECT_EQ(tarvel::CharLength(r.text + r.index, static_cast<int>(left)), r.doubleByte ? 2 : 1);
    EXPECT_EQ(_ismbslead(s, s + r.index), r.ismbslead);
  }
  _setmbcp(old);
}

}  // namespace
