// The top-level blocks of a Structured Text source, and its elements.
#include "apps/tarvel-print/inputs/st_blocks.h"

#include <cstring>

#include "apps/tarvel-print/inputs/hand_over.h"

namespace tarvel::print {

namespace {

struct Opener {
  std::string_view keyword;
  std::string_view end;
  ElementKind kind;
  bool named;  // the caption names it ("CONFIGURATION Cfg"); a TYPE block it does not
};

constexpr Opener kOpeners[] = {
    {"PROGRAM", "END_PROGRAM", ElementKind::kPou, true},
    {"FUNCTION_BLOCK", "END_FUNCTION_BLOCK", ElementKind::kPou, true},
    {"FUNCTION", "END_FUNCTION", ElementKind::kPou, true},
    {"TYPE", "END_TYPE", ElementKind::kDeclaration, false},
    {"VAR_GLOBAL", "END_VAR", ElementKind::kDeclaration, false},
    {"VAR_CONFIG", "END_VAR", ElementKind::kDeclaration, false},
    {"CONFIGURATION", "END_CONFIGURATION", ElementKind::kDeclaration, true},
    {"RESOURCE", "END_RESOURCE", ElementKind::kDeclaration, true},
    {"INTERFACE", "END_INTERFACE", ElementKind::kDeclaration, true},
    {"NAMESPACE", "END_NAMESPACE", ElementKind::kDeclaration, true},
    {"CLASS", "END_CLASS", ElementKind::kDeclaration, true},
    {"METHOD", "END_METHOD", ElementKind::kDeclaration, true},
    {"PROPERTY", "END_PROPERTY", ElementKind::kDeclaration, true},
    {"ACTION", "END_ACTION", ElementKind::kDeclaration, true},
};

// Words that may stand between a keyword and the name ("METHOD PUBLIC Start").
constexpr std::string_view kModifiers[] = {"PUBLIC",   "PRIVATE",  "PROTECTED",
                                           "INTERNAL", "ABSTRACT", "FINAL"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes from 0x80 up are letters of a name (UTF-8 or a code page's characters), so that a
// name such as FB_Pumpé is taken whole.
bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view WordAt(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsWordChar(s[n])) ++n;
  return s.substr(0, n);
}

// `word` is `upper` (in capitals) in any case.
bool SameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The block that `line` opens, or null: its first word is the keyword, followed by a blank,
// a tab or the end of the line.
const Opener* OpenerOf(std::string_view line) {
  line = SkipBlanks(line);
  const std::string_view word = WordAt(line);
  if (word.empty() || (word.size() < line.size() && !IsBlank(line[word.size()]))) return nullptr;
  for (const Opener& o : kOpeners) {
    if (SameWord(word, o.keyword)) return &o;
  }
  return nullptr;
}

bool StartsWithWord(std::string_view line, std::string_view upper) {
  return SameWord(WordAt(SkipBlanks(line)), upper);
}

// Where a scan is at the end of a line: inside how many (* *) comments, inside /* */.
struct LexState {
  int parenDepth = 0;
  bool slashStar = false;
  bool InCode() const { return parenDepth == 0 && !slashStar; }
};

// A set of bytes, to skip at once the bytes that cannot change where a scan is.
struct ByteSet {
  bool in[256] = {};
  constexpr explicit ByteSet(const char* bytes) {
    for (; *bytes != '\0'; ++bytes) in[static_cast<unsigned char>(*bytes)] = true;
  }
};
constexpr ByteSet kStartsSomething("(/'\"");  // in code: a comment or a string
constexpr ByteSet kInParenComment("(*");
constexpr ByteSet kInSlashComment("*");

// `upper` stands as a word (in any case) in line[from, to).
bool HasWord(std::string_view line, size_t from, size_t to, std::string_view upper) {
  for (size_t p = from; p + upper.size() <= to; ++p) {
    if (p > 0 && IsWordChar(line[p - 1])) continue;
    const size_t after = p + upper.size();
    if (after < line.size() && IsWordChar(line[after])) continue;
    if (SameWord(line.substr(p, upper.size()), upper)) return true;
  }
  return false;
}

// Follows comments and strings through `line`; tells whether the word `upper` (when given)
// stands in its code. A string ends at the end of its line at the latest, so that a stray
// quote in the text between blocks never hides the rest of the file.
bool ScanLine(std::string_view line, LexState* s, std::string_view upper = {}) {
  const size_t n = line.size();
  bool found = false;
  for (size_t i = 0; i < n;) {
    const ByteSet& stops = s->slashStar        ? kInSlashComment
                           : s->parenDepth > 0 ? kInParenComment
                                               : kStartsSomething;
    const size_t from = i;
    while (i < n && !stops.in[static_cast<unsigned char>(line[i])]) ++i;
    if (!upper.empty() && !found && s->InCode()) found = HasWord(line, from, i, upper);
    if (i == n) return found;
    const char c = line[i];
    const char next = i + 1 < n ? line[i + 1] : '\0';
    if (s->slashStar) {
      if (c == '*' && next == '/') {
        s->slashStar = false;
        i += 2;
      } else {
        ++i;
      }
    } else if (s->parenDepth > 0) {
      if (c == '(' && next == '*') {
        ++s->parenDepth;
        i += 2;
      } else if (c == '*' && next == ')') {
        --s->parenDepth;
        i += 2;
      } else {
        ++i;
      }
    } else if (c == '(' && next == '*') {
      s->parenDepth = 1;
      i += 2;
    } else if (c == '/' && next == '*') {
      s->slashStar = true;
      i += 2;
    } else if (c == '/' && next == '/') {
      return found;
    } else if (c == '\'' || c == '"') {
      for (++i; i < n && line[i] != c; ++i) {
        if (line[i] == '$') ++i;  // $' and $" are quotes inside the string
      }
      ++i;
    } else {
      ++i;
    }
  }
  return found;
}

// The name after the keyword of `line` (modifiers skipped), and what follows from it.
std::string_view NameAndRest(std::string_view line, std::string_view keyword) {
  std::string_view rest = SkipBlanks(SkipBlanks(line).substr(keyword.size()));
  for (;;) {
    const std::string_view word = WordAt(rest);
    bool modifier = false;
    for (std::string_view m : kModifiers) modifier = modifier || SameWord(word, m);
    if (!modifier || word.size() == rest.size()) return rest;
    rest = SkipBlanks(rest.substr(word.size()));
  }
}

// A POU's header line as its caption: the keyword in capitals, then the rest as written
// with each run of blanks and tabs one blank.
std::string HeaderCaption(std::string_view line, std::string_view keyword) {
  std::string caption(keyword);
  const std::string_view rest = SkipBlanks(SkipBlanks(line).substr(keyword.size()));
  if (!rest.empty()) caption += ' ';
  bool blank = false;
  for (char c : rest) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) caption += ' ';
    blank = false;
    caption += c;
  }
  return caption;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text, std::string* storage) {
  if (text.find('\r') != text.npos) {
    storage->clear();
    storage->reserve(text.size());
    // CR LF and a CR alone (old Mac files) both end a line.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') {
        storage->push_back(text[i]);
      } else if (i + 1 == text.size() || text[i + 1] != '\n') {
        storage->push_back('\n');
      }
    }
    text = *storage;
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == text.npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<StBlock> CutStBlocks(const std::vector<std::string_view>& lines) {
  std::vector<StBlock> blocks;
  const size_t n = lines.size();
  LexState lex;
  size_t textStart = 0;
  for (size_t i = 0; i < n; ++i) {
    const Opener* o = lex.InCode() ? OpenerOf(lines[i]) : nullptr;
    if (o == nullptr) {
      ScanLine(lines[i], &lex);
      continue;
    }
    if (i > textStart) blocks.push_back({ElementKind::kText, {}, {}, textStart, i - 1, true});
    StBlock b{o->kind, o->keyword, {}, i, n - 1, false};
    b.name = std::string(WordAt(NameAndRest(lines[i], o->keyword)));
    if (SameWord(b.name, o->end)) b.name.clear();  // `VAR_GLOBAL END_VAR` names nothing
    // A POU ends at a line that begins with its END keyword (the module's rule); a
    // declaration block, handed over whole, at its END keyword anywhere in code, its own
    // header line included (`TYPE E : (Idle, Run); END_TYPE`).
    const bool pou = o->kind == ElementKind::kPou;
    for (size_t j = i; j < n; ++j) {
      const bool endsHere = pou && j > i && lex.InCode() && StartsWithWord(lines[j], o->end);
      const bool endsInCode = ScanLine(lines[j], &lex, pou ? std::string_view() : o->end);
      if (endsHere || endsInCode) {
        b.last = j;
        b.closed = true;
        break;
      }
    }
    blocks.push_back(std::move(b));
    i = blocks.back().last;
    textStart = i + 1;
  }
  if (textStart < n) blocks.push_back({ElementKind::kText, {}, {}, textStart, n - 1, true});
  return blocks;
}

void ReadStText(std::string_view text, int codePage, int tabSize, ReadResult* out) {
  std::string storage;
  const std::vector<std::string_view> lines = SplitLines(text, &storage);
  const std::vector<StBlock> blocks = CutStBlocks(lines);
  const HandOverSettings settings{tabSize, codePage};
  const std::span<const std::string_view> all(lines);
  LeftOut leftOut;
  // What names a block in the caption of the text next to it: a POU by its name, any other
  // by its caption.
  std::vector<std::string> names(blocks.size());
  std::vector<Element> bases(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    const StBlock& b = blocks[k];
    Element& e = bases[k];
    e.kind = b.kind;
    e.firstLine = static_cast<int>(b.first) + 1;
    e.lastLine = static_cast<int>(b.last) + 1;
    if (b.kind == ElementKind::kText) continue;
    e.name = ToUtf8(b.name, codePage);
    if (b.kind == ElementKind::kPou) {
      // The header line is not printed: its caption keeps all of it (modifiers, EXTENDS,
      // IMPLEMENTS, a comment), blanks and tabs run together.
      e.caption = ToUtf8(HeaderCaption(lines[b.first], b.keyword), codePage);
      names[k] = e.name.empty() ? e.caption : e.name;
    } else {
      e.caption = std::string(b.keyword) + (e.name.empty() ? "" : " " + e.name);
      names[k] = e.caption;
    }
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    const StBlock& b = blocks[k];
    Element& e = bases[k];
    if (b.kind == ElementKind::kText) {
      e.caption = k + 1 < blocks.size() ? "text before " + names[k + 1]
                  : k > 0               ? "text after " + names[k - 1]
                                        : "text";
      e.name = e.caption;
    }
    if (!b.closed) {
      out->warnings.push_back(e.caption + " (line " + std::to_string(b.first + 1) +
                              ") has no END line: printed to the end of the file");
    }
    if (b.kind == ElementKind::kPou) {
      // The header goes over in the form the module knows: its keyword in capitals at the
      // start of the line, a blank after it.
      const std::string header =
          std::string(b.keyword) + " " +
          std::string(SkipBlanks(SkipBlanks(lines[b.first]).substr(b.keyword.size())));
      const size_t bodyEnd = b.closed ? b.last : b.last + 1;
      HandOverLines(e, header, all.subspan(b.first + 1, bodyEnd - b.first - 1),
                    static_cast<int>(b.first) + 2, settings, &out->elements, &leftOut);
    } else {
      HandOverLines(e, {}, all.subspan(b.first, b.last - b.first + 1),
                    static_cast<int>(b.first) + 1, settings, &out->elements, &leftOut);
    }
  }
  WarnLeftOut(leftOut, &out->warnings);
  if (out->elements.empty() && leftOut.markerLines == 0) {
    out->warnings.push_back(lines.empty() ? "the text is empty: nothing to print"
                                          : "the file holds only blank lines: nothing to print");
  }
}

}  // namespace tarvel::print
