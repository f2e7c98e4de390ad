// A measuring font for layout tests that need no device: each byte its own advance, a
// character of several bytes (double-byte or UTF-8) its own, one average width.
#pragma once

#include "layout/layout_engine.h"
#include "platform/mbcs.h"

namespace tarvel::testing {

class FakeMeasure final : public layout::Measure {
 public:
  explicit FakeMeasure(int width = 10, int doubleByte = 20, int average = 10)
      : m_doubleByte(doubleByte), m_average(average) {
    for (int& w : m_single) w = width;
  }
  void SetWidth(unsigned char b, int width) { m_single[b] = width; }

  int Extent(const char* s, int n) override {
    ++m_calls;
    int sum = 0;
    for (int i = 0; i < n;) {
      int len = CharLength(s + i, n - i);
      sum += len > 1 ? m_doubleByte : m_single[static_cast<unsigned char>(s[i])];
      i += len;
    }
    return sum;
  }
  void Extents(const char* s, int n, int* dx) override {
    ++m_calls;
    int sum = 0;
    for (int i = 0; i < n;) {
      int len = CharLength(s + i, n - i);
      sum += len > 1 ? m_doubleByte : m_single[static_cast<unsigned char>(s[i])];
      for (int k = 0; k < len; ++k) dx[i + k] = sum;
      i += len;
    }
  }
  int AveCharWidth() override { return m_average; }
  long calls() const { return m_calls; }

 private:
  int m_single[256];
  int m_doubleByte;
  int m_average;
  long m_calls = 0;
};

}  // namespace tarvel::testing
