// The process code page and its lead-byte table.
#include "platform/mbcs.h"

namespace {

struct LeadRange {
  unsigned char first;
  unsigned char last;
};

// Built once per code page change; constant-initialised to "no lead bytes" (1252).
int g_codePage = 1252;
bool g_leadTable[256] = {};

bool FillTable(int codepage, bool* table) {
  static constexpr LeadRange k932[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
  static constexpr LeadRange kWide[] = {{0x81, 0xFE}};  // 936, 949, 950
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
    default:
      return false;
  }
  for (int b = 0; b < 256; ++b) table[b] = false;
  for (int i = 0; i < count; ++i)
    for (int b = ranges[i].first; b <= ranges[i].last; ++b) table[b] = true;
  return true;
}

}  // namespace

int _setmbcp(int codepage) {
  bool table[256];
  if (!FillTable(codepage, table)) return -1;
  for (int b = 0; b < 256; ++b) g_leadTable[b] = table[b];
  g_codePage = codepage;
  return 0;
}

int _getmbcp() { return g_codePage; }

int _ismbblead(unsigned int c) { return (c < 256 && g_leadTable[c]) ? 1 : 0; }

int _ismbslead(const unsigned char* str, const unsigned char* current) {
  if (str == nullptr || current == nullptr || current < str) return 0;
  const unsigned char* p = str;
  while (p < current) {
    if (*p == 0) return 0;  // the string ends before `current`
    // A NUL after a lead byte is below every trail range, so this stops at the end too.
    p += tarvel::IsDoubleByteChar(g_leadTable, p, 2) ? 2 : 1;
  }
  // p == current: a character starts here; p > current: `current` is a trail byte.
  return (p == current && g_leadTable[*current]) ? -1 : 0;
}

namespace tarvel {

const bool* LeadByteTable() { return g_leadTable; }

bool IsDoubleByteCodePage() { return g_codePage != 1252; }

}  // namespace tarvel
