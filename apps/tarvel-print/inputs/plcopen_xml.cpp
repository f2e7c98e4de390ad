// Reading a PLCopen XML project safely: its encoding, a check of every byte before the parser
// sees it (UTF-8, characters, entities), the parse, the root element and the nesting depth.
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/tarvel-print/inputs/plcopen_project.h"
#include "apps/tarvel-print/inputs/plcopen_st.h"

namespace tarvel::print::plcopen {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct Namespace {
  std::string_view uri;
  std::string_view version;
};
constexpr Namespace kNamespaces[] = {
    {"http://www.plcopen.org/xml/tc6_0201", "2.01"},
    {"http://www.plcopen.org/xml/tc6_0200", "2.0"},
    {"http://www.plcopen.org/xml/tc6.xsd", "1.0"},
};

// The memory of a document's tree is bounded: a file of nothing but tiny elements ("<a/>"
// again and again) would take some 17 bytes of tree for each of its bytes. pugixml takes
// its memory through these functions, set once for the process before any of its documents
// is made (tarvel-print has no other), so that what one function gave the other frees.
std::atomic<size_t> g_treeBytes{0};
std::atomic<size_t> g_treeLimit{SIZE_MAX};
constexpr size_t kHeader = 16;  // keeps the alignment of malloc

void* AllocateTree(size_t n) {
  const size_t used = g_treeBytes.load();
  if (n > g_treeLimit.load() || used > g_treeLimit.load() - n) return nullptr;
  void* block = malloc(n + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = n;
  g_treeBytes += n;
  return static_cast<char*>(block) + kHeader;
}

void FreeTree(void* p) {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_treeBytes -= *reinterpret_cast<size_t*>(block);
  free(block);
}

// While it lives, trees may take at most `limit` bytes.
class TreeBudget {
 public:
  explicit TreeBudget(size_t limit) {
    static const bool once = (pugi::set_memory_management_functions(AllocateTree, FreeTree), true);
    (void)once;
    g_treeLimit = g_treeBytes.load() + limit;
  }
  ~TreeBudget() { g_treeLimit = SIZE_MAX; }
  TreeBudget(const TreeBudget&) = delete;
  TreeBudget& operator=(const TreeBudget&) = delete;
};

/// The most a document's tree may take: 8 times its text, and 32 MiB (a real project takes
/// about twice its size).
size_t TreeLimit(size_t textSize) { return 8 * textSize + (size_t{32} << 20); }

std::string_view SkipMarks(std::string_view s) {
  while (s.starts_with(kUtf8Mark)) s.remove_prefix(kUtf8Mark.size());
  return s;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// 1: UTF-16 little-endian, 2: big-endian, 0: neither.
// 1 for UTF-16 little-endian, 2 for big-endian, 0 for neither. A byte-order mark counts only
// when the document's first character after it and any white space is '<': a protected
// source may start with the bytes FF FE or FE FF too.
int Utf16Order(std::string_view s) {
  if (s.size() < 2) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
  if (b0 == '<' && b1 == 0) return 1;
  if (b0 == 0 && b1 == '<') return 2;
  const int order = b0 == 0xFF && b1 == 0xFE ? 1 : b0 == 0xFE && b1 == 0xFF ? 2 : 0;
  if (order == 0) return 0;
  for (size_t i = 2; i + 1 < s.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(s[order == 1 ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(s[order == 1 ? i + 1 : i]);
    if (hi != 0) return 0;
    if (lo == '<') return order;
    if (!IsXmlSpace(static_cast<char>(lo))) return 0;
  }
  return 0;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int LineOfText(std::string_view text, size_t end) {
  return 1 + static_cast<int>(
                 std::count(text.begin(), text.begin() + std::min(end, text.size()), '\n'));
}

// UTF-16 (order 1 or 2, any byte-order mark still in front) as UTF-8.
bool Utf16ToUtf8(std::string_view s, int order, std::string* out, std::string* error) {
  out->clear();
  out->reserve(s.size() / 2);
  size_t i = 0;
  auto unit = [&](size_t at) -> char32_t {
    const auto lo = static_cast<unsigned char>(s[at + (order == 1 ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(s[at + (order == 1 ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  if (unit(0) == 0xFEFF) i = 2;
  for (; i + 1 < s.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < s.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      *error = "line " + std::to_string(LineOfText(*out, out->size())) +
               ": invalid UTF-16 (a lone surrogate)";
      return false;
    }
    AppendUtf8(out, c);
  }
  if (i < s.size()) {
    *error = "line " + std::to_string(LineOfText(*out, out->size())) +
             ": invalid UTF-16 (an odd number of bytes)";
    return false;
  }
  return true;
}

// The encoding named by the XML declaration at the start of `s`, lower case; "" for none.
std::string DeclaredEncoding(std::string_view s) {
  if (!s.starts_with("<?xml")) return "";
  const size_t end = s.find("?>");
  std::string_view decl = s.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t i = at + 8;
  while (i < decl.size() && (IsXmlSpace(decl[i]) || decl[i] == '=')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return "";
  const char quote = decl[i];
  const size_t close = decl.find(quote, i + 1);
  if (close == std::string_view::npos) return "";
  std::string name(decl.substr(i + 1, close - i - 1));
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

// `s` read as `from` (an iconv name), in UTF-8.
bool ConvertToUtf8(std::string_view s, const char* from, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(s.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out->data();
  size_t outLeft = out->size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return false;
  out->resize(out->size() - outLeft);
  return true;
}

// Length of the valid UTF-8 character at `p` (at most `n` bytes), 0 when none begins there.
size_t Utf8Length(const unsigned char* p, size_t n, char32_t* c) {
  if (p[0] < 0x80) {
    *c = p[0];
    return 1;
  }
  size_t len;
  char32_t v, min;
  if ((p[0] & 0xE0) == 0xC0) {
    len = 2, v = p[0] & 0x1F, min = 0x80;
  } else if ((p[0] & 0xF0) == 0xE0) {
    len = 3, v = p[0] & 0x0F, min = 0x800;
  } else if ((p[0] & 0xF8) == 0xF0) {
    len = 4, v = p[0] & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[k] & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *c = v;
  return len;
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks every byte of the UTF-8 document `s` before the parser sees it: valid UTF-8, only
// characters XML allows, no entity declared, no reference to an entity other than XML's
// five, character references to allowed characters only.
bool CheckText(std::string_view s, std::string* error) {
  auto fail = [&](size_t at, const std::string& why) {
    *error = "line " + std::to_string(LineOfText(s, at)) + ": " + why;
    return false;
  };
  enum class In { kText, kTag, kComment, kCdata, kPi, kDoctype } state = In::kText;
  char quote = 0;        // inside a quoted value of a tag or a declaration
  int doctypeDepth = 0;  // brackets of a document type's internal subset
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    char32_t c;
    const size_t len = Utf8Length(p + i, n - i, &c);
    if (len == 0) {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02X", p[i]);
      return fail(i, std::string("invalid UTF-8 (byte ") + hex + ")");
    }
    if (!IsXmlChar(c)) {
      char hex[16];
      snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      return fail(i, std::string("the character ") + hex + " is not allowed in XML");
    }
    const std::string_view rest = s.substr(i);
    switch (state) {
      case In::kText:
        if (c == '<') {
          if (rest.starts_with("<!--")) {
            state = In::kComment, i += 4;
            continue;
          }
          if (rest.starts_with("<![CDATA[")) {
            state = In::kCdata, i += 9;
            continue;
          }
          if (rest.starts_with("<?")) {
            state = In::kPi, i += 2;
            continue;
          }
          if (rest.starts_with("<!DOCTYPE")) {
            state = In::kDoctype, doctypeDepth = 0, quote = 0, i += 9;
            continue;
          }
          state = In::kTag, quote = 0;
        }
        break;
      case In::kTag:
        if (quote != 0) {
          if (c == static_cast<char32_t>(quote)) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = static_cast<char>(c);
        } else if (c == '>') {
          state = In::kText;
        }
        break;
      case In::kComment:
        if (rest.starts_with("-->")) {
          state = In::kText, i += 3;
          continue;
        }
        break;
      case In::kCdata:
        if (rest.starts_with("]]>")) {
          state = In::kText, i += 3;
          continue;
        }
        break;
      case In::kPi:
        if (rest.starts_with("?>")) {
          state = In::kText, i += 2;
          continue;
        }
        break;
      case In::kDoctype:
        if (quote != 0) {
          if (c == static_cast<char32_t>(quote)) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = static_cast<char>(c);
        } else if (rest.starts_with("<!ENTITY")) {
          return fail(i,
                      "the document type declares an entity; entities are not read (neither "
                      "files nor expansions)");
        } else if (c == '[') {
          ++doctypeDepth;
        } else if (c == ']') {
          --doctypeDepth;
        } else if (c == '>' && doctypeDepth <= 0) {
          state = In::kText;
        }
        break;
    }
    // References, in text and in values of tags.
    if (c == '&' && (state == In::kText || (state == In::kTag && quote != 0))) {
      const size_t semi = rest.find(';');
      const std::string_view ref =
          rest.substr(1, semi == std::string_view::npos ? 0 : semi - 1).substr(0, 16);
      if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") {
        i += ref.size() + 2;
        continue;
      }
      if (ref.starts_with('#') && semi != std::string_view::npos && semi <= 16) {
        const bool hex = ref.starts_with("#x");
        const std::string digits(ref.substr(hex ? 2 : 1));
        char* end = nullptr;
        const unsigned long v = digits.empty() ? 0 : strtoul(digits.c_str(), &end, hex ? 16 : 10);
        if (!digits.empty() && *end == '\0' && digits[0] != '-' && digits[0] != '+' &&
            IsXmlChar(static_cast<char32_t>(v)) && v <= 0x10FFFF) {
          i += semi + 1;
          continue;
        }
        return fail(i, "a character reference to no character XML allows");
      }
      // Name the reference as far as it looks like one, cut short.
      size_t k = 1;
      while (k < rest.size() && k < 41 && rest[k] != ';' && !IsXmlSpace(rest[k]) &&
             rest[k] != '<' && rest[k] != '&')
        ++k;
      std::string shown(rest.substr(0, k));
      if (k < rest.size() && rest[k] == ';') shown += ';';
      return fail(i, "the entity reference " + shown +
                         " is not one of XML's own (&amp; &lt; &gt; &quot; &apos;); entities "
                         "are not read");
    }
    i += len;
  }
  return true;
}

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string Shortened(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "...";
}

// What a failed parse says. `cutShort`: the file ends inside markup, whose last '<' is at
// `lastTag` (found before the parse, which may change the text it reads in place).
std::string ParseError(const pugi::xml_parse_result& r, const LineTable& lines, size_t size,
                       bool cutShort, size_t lastTag) {
  // At the end of the text the parser reports its last byte or the one past it, as it
  // parses in place or a copy: the last byte's line either way.
  const size_t at =
      std::min(static_cast<size_t>(std::max<ptrdiff_t>(0, r.offset)), size > 0 ? size - 1 : 0);
  const std::string where = "line " + std::to_string(lines.LineOf(at));
  if (cutShort && at + 1 >= lastTag && r.status != pugi::status_out_of_memory) {
    return where + ": not well-formed XML: the file ends in the middle of markup (cut short?)";
  }
  const char* why;
  switch (r.status) {
    case pugi::status_out_of_memory:
      return where + ": too many elements for a file of its size: its tree would take more than " +
             std::to_string(TreeLimit(size) >> 20) + " MiB (8 times the file, and 32 MiB)";
    case pugi::status_unrecognized_tag:
      why = "malformed markup after '<'";
      break;
    case pugi::status_bad_pi:
      why = "a malformed declaration or processing instruction";
      break;
    case pugi::status_bad_comment:
      why = "a malformed comment";
      break;
    case pugi::status_bad_cdata:
      why = "a malformed CDATA section";
      break;
    case pugi::status_bad_doctype:
      why = "a malformed document type declaration";
      break;
    case pugi::status_bad_pcdata:
      why = "malformed text";
      break;
    case pugi::status_bad_start_element:
      why = "a malformed start tag";
      break;
    case pugi::status_bad_attribute:
      why = "a malformed attribute";
      break;
    case pugi::status_bad_end_element:
      why = "a malformed end tag";
      break;
    case pugi::status_end_element_mismatch:
      why = at + 1 >= size ? "the file ends before its elements are closed (cut short?)"
                           : "an end tag that does not match its start tag";
      break;
    case pugi::status_no_document_element:
      why = "no root element";
      break;
    default:
      why = r.description();
      break;
  }
  return where + ": not well-formed XML: " + why;
}

// The namespace URI that `prefix` ("" for the default) is bound to at `node`.
std::string_view NamespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (pugi::xml_attribute a = node.attribute(attr.c_str())) return a.value();
  }
  return {};
}

}  // namespace

bool LooksLikeXml(std::string_view bytes) {
  if (Utf16Order(bytes) != 0) return true;
  std::string_view s = SkipMarks(bytes);
  size_t i = 0;
  while (i < s.size() && IsXmlSpace(s[i])) ++i;
  return i < s.size() && s[i] == '<';
}

namespace {

// ReadProject, on `bytes`; with `owned` (which `bytes` lies in), parsing that in place.
bool Read(std::string_view bytes, std::string* owned, Project* project, std::string* error,
          bool* notProject) {
  *project = Project();
  if (notProject != nullptr) *notProject = false;
  std::string converted;
  std::string_view text = SkipMarks(bytes);
  if (const int order = Utf16Order(bytes)) {
    if (!Utf16ToUtf8(bytes, order, &converted, error)) return false;
    text = SkipMarks(converted);
  } else {
    const std::string declared = DeclaredEncoding(text);
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1" ||
        declared == "windows-1252" || declared == "cp1252") {
      std::string out;
      if (!ConvertToUtf8(text,
                         declared.starts_with("iso") || declared.starts_with("latin") ? "ISO-8859-1"
                                                                                      : "CP1252",
                         &out)) {
        *error = "line 1: the text is not " + declared;
        return false;
      }
      converted = std::move(out);
      text = converted;
    } else if (!declared.empty() && declared != "utf-8" && declared != "utf8" &&
               declared != "us-ascii" && declared != "ascii" && declared != "utf-16") {
      *error = "line 1: the encoding \"" + Shortened(declared, 40) +
               "\" is not read (UTF-8, UTF-16, ISO-8859-1 and windows-1252 are)";
      return false;
    }
  }
  if (!CheckText(text, error)) return false;
  const LineTable lines(text);
  const size_t feeds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const size_t fileLines = feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
  const size_t last = text.find_last_not_of(" \t\r\n");
  const bool cutShort = last != std::string_view::npos && text[last] != '>';
  const size_t lastTag = text.rfind('<');

  const TreeBudget budget(TreeLimit(text.size()));
  pugi::xml_document doc;
  // No comments, processing instructions or document type kept; CDATA and text kept with
  // their line ends turned into LF, as XML reads them.
  const unsigned options =
      pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;
  // A text of its own (converted, or handed over) is parsed in place: the document's strings
  // point into it, and it is not copied once more.
  char* mine = nullptr;
  if (!converted.empty()) {
    mine = converted.data() + (text.data() - converted.data());
  } else if (owned != nullptr) {
    mine = owned->data() + (text.data() - owned->data());
  }
  const pugi::xml_parse_result r =
      mine != nullptr ? doc.load_buffer_inplace(mine, text.size(), options, pugi::encoding_utf8)
                      : doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) {
    *error = ParseError(r, lines, text.size(), cutShort, lastTag);
    return false;
  }
  auto lineOf = [&](pugi::xml_node n) {
    return lines.LineOf(static_cast<size_t>(std::max<ptrdiff_t>(0, n.offset_debug())));
  };
  const pugi::xml_node root = doc.document_element();
  const std::string_view rootName = root.name();
  if (LocalName(rootName) != "project") {
    *error = "line " + std::to_string(lineOf(root)) +
             ": not a PLCopen project: the root element is <" + Shortened(rootName, 40) +
             ">, not <project>";
    if (notProject != nullptr) *notProject = true;
    return false;
  }
  const size_t colon = rootName.find(':');
  const std::string_view uri =
      NamespaceOf(root, colon == std::string_view::npos ? "" : rootName.substr(0, colon));
  for (const Namespace& ns : kNamespaces) {
    if (uri == ns.uri) project->version = ns.version;
  }
  if (project->version.empty()) {
    *error = "line " + std::to_string(lineOf(root)) + ": not a PLCopen project: " +
             (uri.empty() ? std::string("<project> has no namespace")
                          : "the namespace \"" + Shortened(uri, 60) + "\" is none of " +
                                "tc6_0201, tc6_0200 and tc6.xsd");
    if (notProject != nullptr) *notProject = true;
    return false;
  }
  // The depth, walked without recursion.
  int depth = 0;
  for (pugi::xml_node n = root; n;) {
    if (n.type() == pugi::node_element && depth >= kMaxDepth) {
      *error = "line " + std::to_string(lineOf(n)) + ": elements nested more than " +
               std::to_string(kMaxDepth) + " levels deep";
      return false;
    }
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    while (n && n != root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  GenerateProject(root, text, lines, project);
  project->lines = fileLines;
  return true;
}

}  // namespace

bool ReadProject(std::string_view bytes, Project* project, std::string* error, bool* notProject) {
  return Read(bytes, nullptr, project, error, notProject);
}

bool ReadProject(std::string* bytes, Project* project, std::string* error, bool* notProject) {
  return Read(*bytes, bytes, project, error, notProject);
}

}  // namespace tarvel::print::plcopen
