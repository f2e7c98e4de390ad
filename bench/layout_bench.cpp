// Layout throughput: LayoutFolios counting the folios of generated bodies of 10k, 100k and
// 1M source lines on the test device, against a memchr loop that finds every CR of the same
// text. Prints MB/s, how the time per MB scales, and the ratio to memchr. Then the same
// texts in UTF-8 against 1252: pure ASCII, and with 30 % of the letters not ASCII.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "layout/pagination.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/test_device.h"

namespace {

// A body with the shapes that make wrapping work: short lines, long lines of words,
// indentation and tabs inside lines, long words that must be cut, empty lines.
std::string MakeBody(int lines, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string body;
  body.reserve(static_cast<size_t>(lines) * 70);
  for (int line = 0; line < lines; ++line) {
    int kind = pick(0, 9);
    if (kind == 0) {
      body += "\r\n";
      continue;
    }
    for (int indent = pick(0, 3); indent > 0; --indent) body += '\t';
    int words = kind <= 2 ? pick(20, 60) : pick(2, 10);  // some lines are long
    for (int w = 0; w < words; ++w) {
      int length = pick(0, 40) == 0 ? pick(60, 300) : pick(1, 9);  // and some words too
      for (int i = 0; i < length; ++i) body += static_cast<char>('a' + pick(0, 25));
      int delimiter = pick(0, 9);
      body += delimiter == 0 ? '\t' : delimiter == 1 ? ';' : delimiter == 2 ? '.' : ' ';
    }
    body += "\r\n";
  }
  return body;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Best time of a few runs of `loops` calls of `f`, per call.
template <class F>
double BestTime(int loops, F&& f) {
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loops; ++i) f();
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start) / loops);
  }
  return best;
}

}  // namespace

int main() {
  tarvel::dev::TestDevice device;
  device.SetRecordMeasuring(false);
  device.DefineFont(tarvel::dev::TestFont("alt", 10, 20, 2));
  HDC hdc = tarvel::CreateDeviceContext(&device);
  CFont alt;
  alt.CreatePointFont(100, "alt");

  PrnRequest request{};
  request.hDC = hdc;
  request.pAltFont = &alt;
  request.pTextFont = &alt;
  request.nFolio = kCountOnlyFolio;
  request.rcFirst = RECT{0, 0, 1000, 60 * 22};
  request.rcNext = request.rcFirst;

  const int sizes[] = {10000, 100000, 1000000};
  double secondsPerMb[3] = {};
  double layoutMbs[3] = {};
  double memchrMbs[3] = {};
  std::printf("%-10s %10s %8s %12s %12s %8s\n", "lines", "bytes", "folios", "layout MB/s",
              "memchr MB/s", "ratio");
  for (int s = 0; s < 3; ++s) {
    std::string body = MakeBody(sizes[s], 1234);
    CString text(body.data(), static_cast<int>(body.size()));
    const double mb = static_cast<double>(body.size()) / 1e6;
    const int loops = std::max(1, 100000 / sizes[s]);

    int folios = 0;
    double layout = BestTime(loops, [&] {
      RECT work = request.rcFirst;
      int folio = 1;
      LayoutFolios(request, text, work, folio);
      folios = folio;
    });
    size_t crs = 0;
    double scan = BestTime(loops * 4, [&] {
      size_t count = 0;
      const char* p = body.data();
      const char* end = p + body.size();
      while ((p = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(end - p))))) {
        ++count;
        ++p;
      }
      crs = count;
    });
    if (crs != static_cast<size_t>(sizes[s])) std::printf("(CR count %zu)\n", crs);
    secondsPerMb[s] = layout / mb;
    layoutMbs[s] = mb / layout;
    memchrMbs[s] = mb / scan;
    std::printf("%-10d %10zu %8d %12.1f %12.1f %8.3f\n", sizes[s], body.size(), folios,
                layoutMbs[s], memchrMbs[s], layoutMbs[s] / memchrMbs[s]);
  }
  std::printf("time per MB at 1M lines / at 10k lines: %.3f (goal <= 1.3)\n",
              secondsPerMb[2] / secondsPerMb[0]);
  std::printf("layout speed / memchr speed at 1M lines: %.3f (goal >= 0.1)\n",
              layoutMbs[2] / memchrMbs[2]);

  // A proportional font: letters of their own widths take the table path.
  {
    tarvel::dev::TestFont prop("prop", 10, 20, 2);
    const char* narrow = "fijlrt.:;";
    for (const char* c = narrow; *c != '\0'; ++c)
      prop.byteWidths[static_cast<unsigned char>(*c)] = 5;
    prop.byteWidths['m'] = 16;
    prop.byteWidths['w'] = 15;
    device.DefineFont(prop);
    CFont propFont;
    propFont.CreatePointFont(100, "prop");
    PrnRequest propRequest = request;
    propRequest.pAltFont = &propFont;
    std::string body = MakeBody(1000000, 1234);
    CString text(body.data(), static_cast<int>(body.size()));
    int folios = 0;
    double layout = BestTime(1, [&] {
      RECT work = propRequest.rcFirst;
      int folio = 1;
      LayoutFolios(propRequest, text, work, folio);
      folios = folio;
    });
    std::printf("1M lines, proportional font: %.1f MB/s (%d folios)\n",
                static_cast<double>(body.size()) / 1e6 / layout, folios);
  }

  // One source line of growing length: a long line costs no more per MB than short ones.
  std::printf("\n%-10s %10s %8s %12s\n", "one line", "bytes", "folios", "layout MB/s");
  double lineSecondsPerMb[2] = {};
  const int lineSizes[] = {100000, 10000000};
  for (int s = 0; s < 2; ++s) {
    std::string body = MakeBody(lineSizes[s] / 64, 99);
    for (char& c : body)
      if (c == '\r' || c == '\n') c = ' ';  // the lines joined into one
    body.resize(static_cast<size_t>(lineSizes[s]));
    body += "\r\n";
    CString text(body.data(), static_cast<int>(body.size()));
    int folios = 0;
    double layout = BestTime(s == 0 ? 20 : 1, [&] {
      RECT work = request.rcFirst;
      int folio = 1;
      LayoutFolios(request, text, work, folio);
      folios = folio;
    });
    const double mb = static_cast<double>(body.size()) / 1e6;
    lineSecondsPerMb[s] = layout / mb;
    std::printf("%-10s %10zu %8d %12.1f\n", "", body.size(), folios, mb / layout);
  }
  std::printf("time per MB, line of 10 MB / line of 100 kB: %.3f\n",
              lineSecondsPerMb[1] / lineSecondsPerMb[0]);

  // UTF-8 against 1252, the same characters: on the test device a character is W wide in
  // both, so both lay out the same folios. Time per text, best of five.
  std::printf("\n%-28s %10s %10s %12s %12s %8s %6s\n", "1M lines, same text", "1252 B",
              "UTF-8 B", "1252 ms", "UTF-8 ms", "ratio", "goal");
  for (int percent : {0, 30}) {
    // Letters of the body become, at `percent` of them, one of these Latin-1 letters.
    static const unsigned char kLatin1[] = {0xE4, 0xF6, 0xFC, 0xDF, 0xE9, 0xE8, 0xE0,
                                            0xE7, 0xC4, 0xD6, 0xDC, 0xB0, 0xF4, 0xEA};
    std::mt19937 rng(77);
    std::string ascii = MakeBody(1000000, 1234);
    std::string cp1252, utf8;
    cp1252.reserve(ascii.size());
    utf8.reserve(ascii.size() * 14 / 10);
    for (char c : ascii) {
      if (c >= 'a' && c <= 'z' && std::uniform_int_distribution<int>(0, 99)(rng) < percent) {
        unsigned char l = kLatin1[std::uniform_int_distribution<size_t>(0, 13)(rng)];
        cp1252 += static_cast<char>(l);
        utf8 += static_cast<char>(0xC0 | (l >> 6));
        utf8 += static_cast<char>(0x80 | (l & 0x3F));
      } else {
        cp1252 += c;
        utf8 += c;
      }
    }
    double ms[2] = {};
    int folios[2] = {};
    const std::string* bodies[2] = {&cp1252, &utf8};
    for (int k = 0; k < 2; ++k) {
      _setmbcp(k == 0 ? 1252 : 65001);
      CString text(bodies[k]->data(), static_cast<int>(bodies[k]->size()));
      ms[k] = 1000 * BestTime(1, [&] {
                RECT work = request.rcFirst;
                int folio = 1;
                LayoutFolios(request, text, work, folio);
                folios[k] = folio;
              });
    }
    _setmbcp(1252);
    if (folios[0] != folios[1]) std::printf("(folios differ: %d, %d)\n", folios[0], folios[1]);
    char label[40];
    std::snprintf(label, sizeof label, "%d %% of the letters non-ASCII", percent);
    std::printf("%-28s %10zu %10zu %12.1f %12.1f %8.3f %6s\n", label, cp1252.size(),
                utf8.size(), ms[0], ms[1], ms[1] / ms[0], percent == 0 ? "1.1" : "1.5");
  }
  tarvel::DeleteDeviceContext(hdc);
  return 0;
}
