// Cached advances of the measuring font, and the character classes of the scanning loops.
#include <algorithm>
#include <cstdint>

#include "layout/layout_engine.h"
#include "platform/mbcs.h"

namespace tarvel::layout {

FontWidths::FontWidths(Measure& measure) : m_measure(measure) {
  // One measuring call for every byte that is not a lead byte, each a character of its own:
  // the extents after each byte give the advances. Lead bytes alone are measured on use.
  const bool* lead = LeadByteTable();
  char bytes[256];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    m_class[b] = lead[b] ? kLead : kPlain;
    m_single[b] = -1;
    if (!lead[b]) bytes[count++] = static_cast<char>(b);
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
  if (!IsDoubleByteCodePage()) {
    int shared = -2;
    for (int b = 0; b < 256 && shared != -1; ++b) {
      if (m_fast[b] < 0) continue;
      if (shared == -2) shared = m_fast[b];
      if (m_fast[b] != shared) shared = -1;
    }
    // The bytes that end a uniform run must be exactly tab, CR and NUL.
    bool ends = true;
    for (int b = 0; b < 256; ++b) ends &= (m_fast[b] < 0) == (b == '\t' || b == '\r' || b == 0);
    m_uniform = shared >= 0 && ends ? shared : -1;
  }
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

int FontWidths::DoubleByte(unsigned char lead, unsigned char trail) {
  if (m_double.empty()) m_double.assign(65536, -1);
  int& slot = m_double[(static_cast<size_t>(lead) << 8) | trail];
  if (slot < 0) {
    char s[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    slot = std::max(0, m_measure.Extent(s, 2));
  }
  return slot;
}

int64_t FontWidths::Width(const char* s, size_t n) {
  const unsigned char* d = reinterpret_cast<const unsigned char*>(s);
  int64_t pen = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = d[i];
    if (m_class[c] == kTab) {
      pen = AfterTab(pen);
      ++i;
    } else if (m_class[c] == kLead && i + 1 < n && d[i + 1] >= kLowestTrailByte) {
      pen += DoubleByte(c, d[i + 1]);
      i += 2;
    } else {
      pen += m_class[c] == kLead ? LoneLead(c) : m_single[c];
      ++i;
    }
  }
  return pen;
}

}  // namespace tarvel::layout
