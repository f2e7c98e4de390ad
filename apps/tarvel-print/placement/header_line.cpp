// The page header line: shorten, then drop, in a fixed order until it fits.
#include "apps/tarvel-print/placement/header_line.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

constexpr std::string_view kCut = "...";

enum Field { kTitle, kPou, kFile, kRevision, kDate, kPage, kFieldCount };

// Offsets of the character starts of `s`, and its size at the end.
std::vector<size_t> CharStarts(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size();) {
    starts.push_back(i);
    i += static_cast<size_t>(CharLength(s.data() + i, static_cast<int>(s.size() - i)));
  }
  starts.push_back(s.size());
  return starts;
}

std::string Printable(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return s;
}

// A text that a step may shorten: make(k) keeps k of its characters, make(most) is the
// text itself; a larger k never measures narrower.
struct Shortening {
  std::function<std::string(size_t)> make;
  size_t least = 0, most = 0;
};

// Shortened at the end: the first k characters (blanks before the cut dropped) and "...".
Shortening AtEnd(const std::string& text, size_t least) {
  auto starts = std::make_shared<std::vector<size_t>>(CharStarts(text));
  const size_t n = starts->size() - 1;
  return {[text, starts, n](size_t k) {
            if (k >= n) return text;
            std::string head = text.substr(0, (*starts)[k]);
            while (!head.empty() && head.back() == ' ') head.pop_back();
            return head + std::string(kCut);
          },
          std::min(least, n), n};
}

// Shortened in the middle of `middle`, with `tail` after it kept whole: the first
// ceil(k/2) and the last floor(k/2) characters of `middle` around "...".
Shortening InMiddle(const std::string& middle, const std::string& tail) {
  auto starts = std::make_shared<std::vector<size_t>>(CharStarts(middle));
  const size_t n = starts->size() - 1;
  return {[middle, tail, starts, n](size_t k) {
            if (k >= n) return middle + tail;
            return middle.substr(0, (*starts)[(k + 1) / 2]) + std::string(kCut) +
                   middle.substr((*starts)[n - k / 2]) + tail;
          },
          0, n};
}

// The largest k from `least` to `most` for which `fits(k)`, where fits(least) holds and a
// larger k never fits where a smaller one does not.
size_t Longest(size_t least, size_t most, const std::function<bool(size_t)>& fits) {
  size_t lo = least, hi = most;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// Finds the first step at which the line fits with every text that the steps so far
// shorten at its shortest, then gives the room left back to those texts, the one shortened
// last (the more important) first.
class Composer {
 public:
  Composer(const HeaderTexts& texts, int width, int gap, const MeasureText& measure)
      : m_width(width), m_gap(gap), m_measure(measure) {
    m_full = {Printable(texts.title),    Printable(texts.pou),  Printable(texts.file),
              Printable(texts.revision), Printable(texts.date), Printable(texts.page)};
    m_pageShort = Printable(texts.pageShort);
  }

  int Run() {
    int step = 0;
    for (; step < 9; ++step) {
      Apply(step);
      if (Fits()) break;
    }
    if (step == 9) Apply(9);
    for (auto it = m_shortened.rbegin(); it != m_shortened.rend(); ++it) Expand(*it);
    return step;
  }

  std::vector<HeaderPiece> Place(int left, int right) {
    std::vector<HeaderPiece> pieces;
    int x = left;
    for (int f : {kTitle, kPou, kFile}) {
      if (!m_on[f]) continue;
      const int w = Width(m_text[f]);
      pieces.push_back({m_text[f], x, x + w});
      x += w + m_gap;
    }
    std::vector<HeaderPiece> rightSide;
    x = right;
    for (int f : {kPage, kDate, kRevision}) {
      if (!m_on[f]) continue;
      const int w = Width(m_text[f]);
      rightSide.insert(rightSide.begin(), {m_text[f], x - w, x});
      x -= w + m_gap;
    }
    pieces.insert(pieces.end(), rightSide.begin(), rightSide.end());
    return pieces;
  }

 private:
  struct Shortened {
    int field;
    Shortening how;
  };

  // The line as it is after steps 1 to `step`, shortened texts at their shortest.
  void Apply(int step) {
    m_text = m_full;
    for (int f = 0; f < kFieldCount; ++f) m_on[f] = !m_full[f].empty();
    m_shortened.clear();
    const std::string& file = m_full[kFile];
    const size_t slash = file.find_last_of('/');
    const bool pou = m_on[kPou];
    if (step >= 1 && m_on[kFile] && slash != std::string::npos && slash > 0 && (pou || step < 5))
      Shorten(kFile, InMiddle(file.substr(0, slash), file.substr(slash)));
    if (step >= 2 && step < 4 && m_on[kTitle]) Shorten(kTitle, AtEnd(m_full[kTitle], 1));
    if (step >= 3) m_on[kDate] = false;
    if (step >= 4) m_on[kTitle] = false;
    if (step >= 5 && pou) Shorten(kPou, AtEnd(m_full[kPou], 1));
    if (step >= 5 && !pou && m_on[kFile]) Shorten(kFile, InMiddle(file, ""));
    if (step >= 6 && pou) m_on[kFile] = false;
    if (step >= 7 && !m_pageShort.empty()) m_text[kPage] = m_pageShort;
    if (step >= 8) m_on[kPou] = m_on[kFile] = m_on[kRevision] = false;
    if (step >= 9) m_on[kPage] = false;
  }

  void Shorten(int f, Shortening how) {
    m_text[f] = how.make(how.least);
    m_shortened.push_back({f, std::move(how)});
  }

  // The longest form of a shortened text that still fits (its shortest one does).
  void Expand(const Shortened& s) {
    if (!m_on[s.field]) return;
    m_text[s.field] = s.how.make(Longest(s.how.least, s.how.most, [&](size_t k) {
      m_text[s.field] = s.how.make(k);
      return Fits();
    }));
  }

  int Width(const std::string& s) {
    auto it = m_widths.find(s);
    if (it == m_widths.end()) it = m_widths.emplace(s, std::max(0, m_measure(s))).first;
    return it->second;
  }

  bool Fits() {
    static const std::vector<std::vector<int>> kSides = {{kTitle, kPou, kFile},
                                                         {kRevision, kDate, kPage}};
    long total = 0;
    int sides = 0;
    for (const std::vector<int>& side : kSides) {
      int n = 0;
      for (int f : side) {
        if (!m_on[f]) continue;
        total += Width(m_text[f]) + (n > 0 ? m_gap : 0);
        ++n;
      }
      sides += n > 0 ? 1 : 0;
    }
    if (sides == 2) total += m_gap;
    return total <= m_width;
  }

  int m_width, m_gap;
  const MeasureText& m_measure;
  std::array<std::string, kFieldCount> m_full, m_text;
  std::array<bool, kFieldCount> m_on{};
  std::string m_pageShort;
  std::vector<Shortened> m_shortened;
  std::map<std::string, int, std::less<>> m_widths;
};

// The footer's fields and where each value comes from.
struct FooterField {
  const char* name;
  std::string FooterValues::*value;
};
constexpr FooterField kFooterFields[] = {
    {"title", &FooterValues::title}, {"revision", &FooterValues::revision},
    {"date", &FooterValues::date},   {"time", &FooterValues::time},
    {"page", &FooterValues::page},   {"pages", &FooterValues::pages},
    {"file", &FooterValues::file},   {"pou", &FooterValues::pou},
    {"hash", &FooterValues::hash}};

// The footer's texts: one per segment, shortened and dropped by the steps.
class FooterComposer {
 public:
  FooterComposer(const FooterTemplate& footer, const FooterValues& values, int width,
                 const MeasureText& measure)
      : m_width(width), m_measure(measure) {
    for (const FooterTemplate::Segment& s : footer.segments) {
      if (s.field.empty()) {
        m_full.push_back(Printable(s.literal));
        m_field.push_back("");
        continue;
      }
      for (const FooterField& f : kFooterFields) {
        if (s.field == f.name) m_full.push_back(Printable(values.*f.value));
      }
      m_field.push_back(s.field);
      if (s.field == "pou" && !(values.pou.empty())) m_pouKnown = true;
    }
  }

  std::string Run() {
    int step = 0;
    for (; step < 8; ++step) {
      Apply(step);
      if (Fits()) break;
    }
    if (step == 8) Apply(8);
    // The room left goes back to the text shortened at the latest step first.
    std::stable_sort(m_shortened.begin(), m_shortened.end(),
                     [](const Shortened& a, const Shortened& b) { return a.step > b.step; });
    for (const Shortened& s : m_shortened) Expand(s);
    std::string line = Line();
    if (m_measure(line) <= m_width) return line;
    // The written text alone is still too wide: cut at its end.
    const Shortening cut = AtEnd(line, 0);
    const std::string shortest =
        cut.make(Longest(0, cut.most, [&](size_t k) { return m_measure(cut.make(k)) <= m_width; }));
    return m_measure(shortest) <= m_width ? shortest : std::string();
  }

 private:
  struct Shortened {
    size_t segment;
    int step;  // the step that shortens it
    Shortening how;
  };

  void Apply(int step) {
    m_text = m_full;
    m_shortened.clear();
    for (size_t i = 0; i < m_full.size(); ++i) {
      const std::string& f = m_field[i];
      if (f.empty()) continue;
      const std::string& full = m_full[i];
      const size_t slash = full.find_last_of('/');
      if (f == "file") {
        const int last = m_pouKnown ? 6 : 5;  // the step that drops the file, or cuts it whole
        if (step >= 1 && step < last && slash != std::string::npos && slash > 0) {
          Shorten(i, 1, InMiddle(full.substr(0, slash), full.substr(slash)));
        }
        if (step >= 5 && step < 7 && !m_pouKnown) Shorten(i, 5, InMiddle(full, ""));
        if (step >= 6 && m_pouKnown) m_text[i].clear();
      }
      if (f == "title" && step >= 2 && step < 4) Shorten(i, 2, AtEnd(full, 1));
      if ((f == "date" || f == "time") && step >= 3) m_text[i].clear();
      if (f == "title" && step >= 4) m_text[i].clear();
      if (f == "pou" && step >= 5 && step < 7) Shorten(i, 5, AtEnd(full, 1));
      if ((f == "pou" || f == "file" || f == "revision" || f == "hash") && step >= 7) {
        m_text[i].clear();
      }
      if ((f == "page" || f == "pages") && step >= 8) m_text[i].clear();
    }
  }

  void Shorten(size_t i, int step, Shortening how) {
    m_text[i] = how.make(how.least);
    m_shortened.push_back({i, step, std::move(how)});
  }

  void Expand(const Shortened& s) {
    m_text[s.segment] = s.how.make(Longest(s.how.least, s.how.most, [&](size_t k) {
      m_text[s.segment] = s.how.make(k);
      return Fits();
    }));
  }

  std::string Line() const {
    std::string line;
    for (const std::string& t : m_text) line += t;
    return line;
  }
  bool Fits() const { return m_measure(Line()) <= m_width; }

  int m_width;
  const MeasureText& m_measure;
  std::vector<std::string> m_full, m_text, m_field;
  std::vector<Shortened> m_shortened;
  bool m_pouKnown = false;
};

}  // namespace

bool ParseFooter(const std::string& text, FooterTemplate* out, std::string* error) {
  out->segments.clear();
  std::string literal;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal += c;
      ++i;
      continue;
    }
    if (c == '}') {
      *error = "a '}' without its '{' in the footer (write \"}}\" for a brace)";
      return false;
    }
    if (c != '{') {
      literal += c;
      continue;
    }
    const size_t close = text.find('}', i + 1);
    const std::string name =
        text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    bool known = false;
    for (const FooterField& f : kFooterFields) known = known || name == f.name;
    if (close == std::string::npos || name.find('{') != std::string::npos) {
      *error = "a '{' without its '}' in the footer (write \"{{\" for a brace)";
      return false;
    }
    if (!known) {
      *error = "unknown field {" + name +
               "} in the footer: use {title} {revision} {date} {time} {page} {pages} {file} "
               "{pou} {hash}, or \"{{\" for a brace";
      return false;
    }
    if (!literal.empty()) out->segments.push_back({literal, ""});
    literal.clear();
    out->segments.push_back({"", name});
    i = close;
  }
  if (!literal.empty()) out->segments.push_back({literal, ""});
  return true;
}

std::string ComposeFooter(const FooterTemplate& footer, const FooterValues& values, int width,
                          const MeasureText& measure) {
  return FooterComposer(footer, values, width, measure).Run();
}

HeaderLine ComposeHeader(const HeaderTexts& texts, int left, int right, int gap,
                         const MeasureText& measure) {
  Composer composer(texts, right - left, gap < 0 ? 0 : gap, measure);
  HeaderLine line;
  line.step = composer.Run();
  line.pieces = composer.Place(left, right);
  return line;
}

}  // namespace tarvel::print
