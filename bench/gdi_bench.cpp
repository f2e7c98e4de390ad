// Throughput of the GDI layer on the test device (recording off): text extents, the
// prefix-extent call, and DrawText drawing 100k piece lines, beside a memchr loop over the
// same bytes in the same run. A plain timer program: prints MB/s and the ratios.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/test_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// 100k lines of source-like text: words, blanks, tabs, some long enough to wrap.
std::vector<std::string> MakeLines(int count) {
  // The fixed seed gives the same text on every run, so figures from different runs compare like
  // with like.
  std::mt19937 rng(7);
  const char* words[] = {"IF", "x", ":=", "counter_value", "THEN", "+", "1;", "END_IF;",
                         "(* comment *)", "\t", "motor.speed", "TRUE"};
  std::vector<std::string> lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string line;
    // 3 to 14 words, each followed by a blank, so no line is empty and the longest is 14 * (13 +
    // 1) = 196 bytes.
    int n = 3 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      line += words[rng() % (sizeof words / sizeof *words)];
      line += ' ';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

template <class F>
double SecondsPerRound(int rounds, F&& body) {
  // One clock reading spans all rounds and the result is their mean, not the best, so a stall in
  // one round raises the figure.
  auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) body();
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
  tarvel::dev::TestDevice device;
  device.SetRecording(false);
  HDC hdc = tarvel::CreateDeviceContext(&device);
  CFont font;
  font.CreatePointFont(100, "text");
  // The previous font is kept so that it can be selected back before this one is deleted.
  HGDIOBJ old = SelectObject(hdc, font);

  const int kLines = 100000;
  std::vector<std::string> lines = MakeLines(kLines);
  size_t bytes = 0;
  for (const auto& l : lines) bytes += l.size();
  std::string joined;
  // Only the memchr text carries CR LF; `bytes` leaves them out, so each rate is taken over the
  // bytes its own loop handles.
  for (const auto& l : lines) joined += l + "\r\n";
  const double mb = static_cast<double>(bytes) / 1e6;
  const int kRounds = 5;
  // Volatile, so that the loops' results count as used and the measured work is not optimised
  // away.
  volatile long sink = 0;

  double memchrSec = SecondsPerRound(kRounds * 20, [&] {
    const char* p = joined.data();
    const char* end = p + joined.size();
    long n = 0;
    // Stepping past each hit may leave p at end; the search length is then 0 and memchr returns
    // null, which ends the loop.
    while ((p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr) {
      ++n;
      ++p;
    }
    sink = sink + n;
  });
  double extentSec = SecondsPerRound(kRounds, [&] {
    for (const auto& l : lines) {
      SIZE s;
      GetTextExtentPoint32A(hdc, l.data(), static_cast<int>(l.size()), &s);
      sink = sink + s.cx;
    }
  });
  // Allocated once outside the timed loop, with far more entries than the longest generated line
  // has bytes.
  std::vector<int> dx(4096);
  double extentExSec = SecondsPerRound(kRounds, [&] {
    for (const auto& l : lines) {
      SIZE s;
      int fit;
      GetTextExtentExPointA(hdc, l.data(), static_cast<int>(l.size()), 400, &fit, dx.data(), &s);
      sink = sink + fit;
    }
  });
  double drawSec = SecondsPerRound(kRounds, [&] {
    int y = 0;
    for (const auto& l : lines) {
      RECT rc = {40, y, 800, y + 400};
      // The returned height moves y to the next line, so wrapped lines take more room; starting
      // again at 0 past 100000 keeps the coordinates bounded.
      y += DrawTextA(hdc, l.data(), static_cast<int>(l.size()), &rc, 0x850);
      if (y > 100000) y = 0;
    }
  });

  const double memchrMBs = static_cast<double>(joined.size()) / 1e6 / memchrSec;
  std::printf("text: %d lines, %.2f MB\n", kLines, mb);
  std::printf("memchr CR loop          %9.1f MB/s\n", memchrMBs);
  std::printf("GetTextExtentPoint32A   %9.1f MB/s  (%.3f of memchr)\n", mb / extentSec,
              mb / extentSec / memchrMBs);
  std::printf("GetTextExtentExPointA   %9.1f MB/s  (%.3f of memchr)\n", mb / extentExSec,
              mb / extentExSec / memchrMBs);
  // The time per round is also the time per 100k lines only because kLines is 100000; the label
  // must change with it.
  std::printf("DrawTextA 0x850         %9.1f MB/s  %.0f lines/s, %.1f ms per 100k lines\n",
              mb / drawSec, kLines / drawSec, drawSec * 1e3);

  SelectObject(hdc, old);
  font.DeleteObject();
  tarvel::DeleteDeviceContext(hdc);
  return sink == 42 ? 1 : 0;
}
