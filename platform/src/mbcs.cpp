// The process code page and its character rule.
#include "platform/mbcs.h"

#include <iterator>

namespace {

struct LeadRange {
  unsigned char first;
  unsigned char last;
  unsigned char length;
};

// Built once per code page change; constant-initialised to 1252 (every byte a character).
constexpr tarvel::CharRule SingleByteRule() {
  tarvel::CharRule rule;
  for (int b = 0; b < 256; ++b) rule.length[b] = 1;
  return rule;
}
tarvel::CharRule g_rule = SingleByteRule();

bool FillRule(int codepage, tarvel::CharRule* rule) {
  static constexpr LeadRange k932[] = {{0x81, 0x9F, 2}, {0xE0, 0xFC, 2}};
  static constexpr LeadRange kWide[] = {{0x81, 0xFE, 2}};  // 936, 949, 950
  // 0xC0 and 0xC1 could only begin overlong forms; 0xF5 and up, values above U+10FFFF.
  static constexpr LeadRange kUtf8[] = {{0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};
  const LeadRange* ranges = nullptr;
  int count = 0;
  switch (codepage) {
    case 1252:
      break;
    case 932:
      ranges = k932;
      count = 2;
      break;
    case 936:
    case 949:
    case 950:
      ranges = kWide;
      count = 1;
      break;
    case tarvel::kUtf8CodePage:
      ranges = kUtf8;
      count = 3;
      break;
    default:
      return false;
  }
  *rule = SingleByteRule();
  rule->codePage = codepage;
  rule->utf8 = codepage == tarvel::kUtf8CodePage;
  rule->multiByte = count > 0;
  for (int i = 0; i < count; ++i)
    for (int b = ranges[i].first; b <= ranges[i].last; ++b) rule->length[b] = ranges[i].length;
  return true;
}

}  // namespace

int _setmbcp(int codepage) {
  tarvel::CharRule rule;
  if (!FillRule(codepage, &rule)) return -1;
  g_rule = rule;
  return 0;
}

int _getmbcp() { return g_rule.codePage; }

int _ismbblead(unsigned int c) { return (c < 256 && g_rule.length[c] > 1) ? 1 : 0; }

int _ismbslead(const unsigned char* str, const unsigned char* current) {
  if (str == nullptr || current == nullptr || current < str) return 0;
  const unsigned char* p = str;
  while (p < current) {
    if (*p == 0) return 0;  // the string ends before `current`
    // CharLength reads no further than the character goes, so it stops at the NUL too.
    p += tarvel::CharLength(g_rule, p, 4);
  }
  // p == current: a character starts here; p > current: `current` is inside one.
  return (p == current && g_rule.length[*current] > 1) ? -1 : 0;
}

namespace tarvel {

const CharRule& CurrentCharRule() { return g_rule; }

const CharRule* CharRuleOf(int codePage) {
  static constexpr int kPages[] = {1252, 932, 936, 949, 950, kUtf8CodePage};
  static CharRule rules[std::size(kPages)];
  static const bool filled = [] {
    for (size_t i = 0; i < std::size(kPages); ++i) FillRule(kPages[i], &rules[i]);
    return true;
  }();
  (void)filled;
  for (size_t i = 0; i < std::size(kPages); ++i)
    if (kPages[i] == codePage) return &rules[i];
  return nullptr;
}

namespace {

// Code points from `first` to `last`, both included.
struct CodeRange {
  char32_t first, last;
};

// True when `c` lies in one of `ranges`, which are sorted and do not overlap.
template <size_t N>
bool InRanges(const CodeRange (&ranges)[N], char32_t c) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (c < ranges[mid].first) {
      hi = mid;
    } else if (c > ranges[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsWideCharacter(char32_t c) {
  // East Asian Width W and F, in broad blocks (what a printed listing needs: no
  // character of another script falls inside them).
  // clang-format off
  static constexpr CodeRange kWide[] = {
      {0x1100, 0x115F},   // Hangul Jamo leading consonants
      {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},  {0x23F0, 0x23F0},
      {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},  {0x2648, 0x2653},
      {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},  {0x26AA, 0x26AB},
      {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},  {0x26D4, 0x26D4},
      {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FA},  {0x26FD, 0x26FD},
      {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},  {0x274C, 0x274C},
      {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},  {0x2795, 0x2797},
      {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},  {0x2B50, 0x2B50},
      {0x2B55, 0x2B55},
      {0x2E80, 0x303E},   // CJK radicals, ideographic description, CJK symbols
      {0x3041, 0x33FF},   // kana, bopomofo, Hangul compatibility jamo, CJK compatibility
      {0x3400, 0x4DBF},   // CJK extension A
      {0x4E00, 0x9FFF},   // CJK unified ideographs
      {0xA000, 0xA4CF},   // Yi
      {0xA960, 0xA97F},   // Hangul Jamo extended A
      {0xAC00, 0xD7A3},   // Hangul syllables
      {0xF900, 0xFAFF},   // CJK compatibility ideographs
      {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},  // vertical forms, compatibility, small forms
      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  // full-width forms
      {0x16FE0, 0x18AFF}, {0x1B000, 0x1B2FF},  // Tangut, kana supplement
      {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
      {0x1F200, 0x1F251}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
      {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0},
      {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
      {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
      {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
      {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
      {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
      {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
      {0x20000, 0x3FFFD},  // CJK extensions B and later
  };
  // clang-format on
  if (c < 0x1100) return false;
  return InRanges(kWide, c);
}

bool IsCombiningMark(char32_t c) {
  static constexpr CodeRange kMarks[] = {
#include "combining_marks.inc"
  };
  if (c < kMarks[0].first) return false;
  return InRanges(kMarks, c);
}

}  // namespace tarvel
