// Cached advances of the measuring font, and the character classes of the scanning loops.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "layout/layout_engine.h"
#include "platform/mbcs.h"

namespace tarvel::layout {

FontWidths::FontWidths(Measure& measure) : m_measure(measure), m_rule(CurrentCharRule()) {
  // One measuring call for every byte that is a character by itself whatever follows it:
  // the extents after each byte give the advances. Lead bytes alone are measured on use.
  char bytes[256];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    const bool single = m_rule.length[b] == 1;
    // In UTF-8 every byte from 0x80 on leaves the runs of ASCII: the bad bytes among them
    // are handled with the lead bytes, which keeps the runs' test to one bit.
    m_class[b] = !single || (m_rule.utf8 && b >= 0x80) ? kLead : kPlain;
    m_single[b] = -1;
    if (single) bytes[count++] = static_cast<char>(b);
  }
  int dx[256] = {};
  if (count > 0) measure.Extents(bytes, count, dx);
  for (int k = 0; k < count; ++k)
    m_single[static_cast<unsigned char>(bytes[k])] = std::max(0, dx[k] - (k > 0 ? dx[k - 1] : 0));
  for (unsigned char d : {' ', '.', ':', ';', '\n'}) m_class[d] = kDelimiter;
  m_class[static_cast<unsigned char>('\t')] = kTab;
  m_class[static_cast<unsigned char>('\r')] = kCarriageReturn;
  for (int b = 0; b < 256; ++b) {
    bool simple = (m_class[b] == kPlain || m_class[b] == kDelimiter) && b != 0;
    m_fast[b] = simple ? m_single[b] : -1;
  }
  if (!m_rule.multiByte || m_rule.utf8) {
    int shared = -2;
    for (int b = 0; b < 256 && shared != -1; ++b) {
      if (m_fast[b] < 0) continue;
      if (shared == -2) shared = m_fast[b];
      if (m_fast[b] != shared) shared = -1;
    }
    // The bytes that end a uniform run must be exactly tab, CR and NUL (and in UTF-8 the
    // bytes from 0x80 on): what NextSpecialByte stops at.
    bool ends = true;
    for (int b = 0; b < 256; ++b)
      ends &= (m_fast[b] < 0) == (b == '\t' || b == '\r' || b == 0 || (m_rule.utf8 && b >= 0x80));
    m_uniform = shared >= 0 && ends ? shared : -1;
  }
  std::fill(std::begin(m_twoByte), std::end(m_twoByte), -1);
  // DrawText puts its tab stops every 8 average character widths.
  m_tabInterval = 8 * std::max(0, measure.AveCharWidth());
}

void FontWidths::MakePairs() {
  if (!m_pairs.empty()) return;
  m_pairs.resize(65536);
  for (int second = 0; second < 256; ++second) {
    for (int first = 0; first < 256; ++first) {
      int a = m_fast[first];
      int b = m_fast[second];
      int sum = a < 0 || b < 0 || a + b > INT16_MAX ? -1 : a + b;
      m_pairs[static_cast<size_t>(first | (second << 8))] = static_cast<int16_t>(sum);
    }
  }
}

int FontWidths::LoneLead(unsigned char b) {
  if (m_single[b] < 0) {
    char c = static_cast<char>(b);
    m_single[b] = std::max(0, m_measure.Extent(&c, 1));
  }
  return m_single[b];
}

int FontWidths::LongChar(const unsigned char* p, int length) {
  const uint32_t key = m_rule.utf8 ? DecodeUtf8(p, length) : (uint32_t{p[0]} << 8) | p[1];
  if (m_rule.utf8 && length == 2) {
    int& slot = m_twoByte[key];
    if (slot < 0) slot = std::max(0, m_measure.Extent(reinterpret_cast<const char*>(p), 2));
    return slot;
  }
  if (m_pages.empty()) m_pages.resize(kPages);
  std::unique_ptr<int[]>& page = m_pages[key >> 8];
  if (!page) {
    page.reset(new int[256]);
    std::fill(page.get(), page.get() + 256, -1);
  }
  int& slot = page[key & 0xFF];
  if (slot < 0) slot = std::max(0, m_measure.Extent(reinterpret_cast<const char*>(p), length));
  return slot;
}

bool FontWidths::TwoByteUniform() {
  if (m_twoByteUniform < 0) {
    m_twoByteUniform = 0;
    if (m_rule.utf8 && m_uniform >= 0) {
      // U+0080 to U+07FF, each two bytes: the extents after each character give them all.
      std::vector<char> bytes;
      bytes.reserve(2 * (0x800 - 0x80));
      for (int c = 0x80; c < 0x800; ++c) {
        bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
      std::vector<int> dx(bytes.size());
      m_measure.Extents(bytes.data(), static_cast<int>(bytes.size()), dx.data());
      bool same = true;
      for (int c = 0x80, k = 1; c < 0x800; ++c, k += 2) {
        m_twoByte[c] = std::max(0, dx[k] - (k > 1 ? dx[k - 2] : 0));
        same &= m_twoByte[c] == m_uniform;
      }
      m_twoByteUniform = same ? 1 : 0;
    }
  }
  return m_twoByteUniform == 1;
}

int64_t FontWidths::Width(const char* s, size_t n) {
  const unsigned char* d = reinterpret_cast<const unsigned char*>(s);
  int64_t pen = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = d[i];
    if (m_class[c] == kTab) {
      pen = AfterTab(pen);
      ++i;
    } else if (m_class[c] == kLead) {
      const int len = CharLength(m_rule, d + i, n - i);
      pen += len > 1 ? LongChar(d + i, len) : LoneLead(c);
      i += static_cast<size_t>(len);
    } else {
      pen += m_single[c];
      ++i;
    }
  }
  return pen;
}

}  // namespace tarvel::layout
