// The process code page and its character rule.
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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
      {950, 0xFE, 1},  {932, 'A', 0},  {65001, 0x80, 0}, {65001, 0xC1, 0}, {65001, 0xC2, 1},
      {65001, 0xF4, 1}, {65001, 0xF5, 0}, {65001, 'A', 0},
  };
  int old = _getmbcp();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cp << " " << std::hex << r.lead);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    EXPECT_EQ(_ismbblead(r.lead) != 0, r.expected != 0);
  }
  EXPECT_EQ(_setmbcp(1200), -1) << "unsupported code page";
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
    int length;     // CharLength at `index`
    int ismbslead;  // _ismbslead at `index`
  } rows[] = {
      {"lead + trail", 932, "\x88\x40", 0, 2, -1},
      {"lead + CR: a lone lead byte", 932, "\x88\r\n", 0, 1, -1},
      {"the CR after it is no trail byte", 932, "\x88\r\n", 1, 1, 0},
      {"lead + blank", 936, "\x81 ", 0, 1, -1},
      {"lead + ';'", 949, "\xA1;", 0, 1, -1},
      {"lead + '?' (0x3F)", 950, "\xA1?", 0, 1, -1},
      {"lead + NUL", 932, "\x88", 0, 1, -1},
      {"after lead + CR a new character starts", 932, "\x88\r\x88\x88", 2, 2, -1},
      {"whose trail byte is no lead byte", 932, "\x88\r\x88\x88", 3, 1, 0},
      {"1252 has no double-byte characters", 1252, "\x88\x40", 0, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(_setmbcp(r.cp), 0);
    const auto* s = reinterpret_cast<const unsigned char*>(r.text);
    const size_t n = strlen(r.text);
    const size_t left = n - static_cast<size_t>(r.index);
    EXPECT_EQ(tarvel::CharLength(r.text + r.index, static_cast<int>(left)), r.length);
    EXPECT_EQ(_ismbslead(s, s + r.index), r.ismbslead);
  }
  _setmbcp(old);
}

// Each UTF-8 form, valid and not: its length by CharLength, the code point of a valid one,
// and how the bytes after a bad byte are read.
TEST(PlatformMbcs, Utf8SequencesAndBadBytes) {
  int old = _getmbcp();
  ASSERT_EQ(_setmbcp(65001), 0);
  struct Row {
    const char* what;
    const char* text;
    std::vector<int> lengths;  // of the characters, from the start
    char32_t first;            // code point of the first character, when valid
  } rows[] = {
      {"ASCII", "a;", {1, 1}, U'a'},
      {"two bytes", "\xC2\xB0" "C", {2, 1}, U'\u00B0'},
      {"three bytes", "\xE6\xBC\xA2", {3}, U'\u6F22'},
      {"four bytes", "\xF0\x9F\x98\x80", {4}, U'\U0001F600'},
      {"the highest code point", "\xF4\x8F\xBF\xBF", {4}, U'\U0010FFFF'},
      {"a combining mark is a character", "e\xCC\x81", {1, 2}, U'e'},
      {"a stray continuation byte", "\x80" "a", {1, 1}, 0},
      {"a truncated sequence", "\xE6\xBC", {1, 1}, 0},
      {"truncated by CR LF", "\xE6\xBC\r\n", {1, 1, 1, 1}, 0},
      {"a lead byte before a tab", "\xC3\tx", {1, 1, 1}, 0},
      {"a lead byte before a blank", "\xF0 x", {1, 1, 1}, 0},
      {"an overlong two-byte form", "\xC0\xAF", {1, 1}, 0},
      {"an overlong three-byte form", "\xE0\x80\xAF", {1, 1, 1}, 0},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", {1, 1, 1, 1}, 0},
      {"a surrogate", "\xED\xA0\x80", {1, 1, 1}, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {1, 1, 1, 1}, 0},
      {"a byte that is never in UTF-8", "\xFF\xFE", {1, 1}, 0},
      {"a bad byte, then a valid character", "\xBF\xC3\xA9", {1, 2}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto* s = reinterpret_cast<const unsigned char*>(r.text);
    const int n = static_cast<int>(strlen(r.text));
    std::vector<int> lengths;
    for (int i = 0; i < n;) {
      const int len = tarvel::CharLength(r.text + i, n - i);
      lengths.push_back(len);
      // A lead byte is reported at a character boundary, valid or not; never inside one.
      EXPECT_EQ(_ismbslead(s, s + i), s[i] >= 0xC2 && s[i] <= 0xF4 ? -1 : 0);
      for (int k = 1; k < len; ++k) EXPECT_EQ(_ismbslead(s, s + i + k), 0);
      i += len;
    }
    EXPECT_EQ(lengths, r.lengths);
    if (r.first != 0) {
      EXPECT_EQ(tarvel::DecodeUtf8(s, lengths[0]), r.first);
    }
  }
  _setmbcp(old);
}

TEST(PlatformMbcs, AppendUtf8WritesEachLengthAtItsBounds) {
  const struct {
    char32_t c;
    const char* bytes;
  } rows[] = {
      {U'\u0000', ""},
      {U'\u007F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFD', "\xEF\xBF\xBD"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<unsigned>(r.c));
    std::string out = "x";
    tarvel::AppendUtf8(r.c, &out);
    const std::string expected = r.c == 0 ? std::string("x\0", 2) : "x" + std::string(r.bytes);
    EXPECT_EQ(out, expected) << "appended after what is there";
  }
}

TEST(PlatformMbcs, WideCharacters) {
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\u6F22'));      // a CJK ideograph
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\u3042'));      // hiragana
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\uAC00'));      // a Hangul syllable
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\uFF21'));      // a full-width letter
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\U0001F600'));  // an emoji
  EXPECT_TRUE(tarvel::IsWideCharacter(U'\U00020000'));  // CJK extension B
  EXPECT_FALSE(tarvel::IsWideCharacter(U'a'));
  EXPECT_FALSE(tarvel::IsWideCharacter(U'\u00E9'));     // Latin
  EXPECT_FALSE(tarvel::IsWideCharacter(U'\u03A9'));     // Greek
  EXPECT_FALSE(tarvel::IsWideCharacter(U'\u0416'));     // Cyrillic
  EXPECT_FALSE(tarvel::IsWideCharacter(U'\uFF61'));     // half-width katakana
  EXPECT_FALSE(tarvel::IsWideCharacter(U'\uFFFD'));
}

// Nonspacing (Mn) and enclosing (Me) marks are combining marks; spacing marks (Mc), the
// spacing accents (Sk) and the letters around them are not.
TEST(PlatformMbcs, CombiningMarks) {
  struct Row {
    char32_t c;
    bool mark;
  } rows[] = {
      {U'\u0300', true},      // the first combining diacritical mark
      {U'\u0301', true},      // combining acute accent
      {U'\u036F', true},      // the last of that block
      {U'\u0489', true},      // Cyrillic millions sign (Me)
      {U'\u093F', false},     // Devanagari vowel sign i (Mc)
      {U'\u0941', true},      // Devanagari vowel sign u (Mn)
      {U'\u20DD', true},      // combining enclosing circle (Me)
      {U'\uFE0F', true},      // variation selector 16
      {U'\U000E0100', true},  // variation selector 17
      {U'\u00B4', false},     // acute accent, spacing (Sk)
      {U'\u02C6', false},     // modifier circumflex (Lm)
      {U'\u02FF', false},     // just before the block
      {U'\u0370', false},     // just after it
      {U'e', false},
      {U'\u00E9', false},     // precomposed e acute
      {U'\U0010FFFF', false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(tarvel::IsCombiningMark(row.c), row.mark) << std::hex << static_cast<unsigned>(row.c);
}

}  // namespace
