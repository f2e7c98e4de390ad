// The ST of a PLCopen project, element by element, as an engineer would have written it:
// header line, VAR blocks with one variable a line, the body as written (ST and IL), SFC in
// its textual form, a note line for an FBD or LD diagram, documentation as comments.
#include "apps/tarvel-print/inputs/plcopen_st.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tarvel::print::plcopen {

LineTable::LineTable(std::string_view text) {
  m_starts.push_back(0);
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    m_starts.push_back(static_cast<uint32_t>(i + 1));
  }
}

int LineTable::LineOf(size_t offset) const {
  const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
  return static_cast<int>(it - m_starts.begin());
}

namespace {

using pugi::xml_node;

// The element name without its namespace prefix, so "xhtml:p" and "p" compare alike. The view
// points into the node's own name and is valid as long as the document is.
std::string_view Local(xml_node n) {
  const std::string_view name = n.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsElement(xml_node n) { return n.type() == pugi::node_element; }

bool Is(xml_node n, std::string_view name) { return IsElement(n) && Local(n) == name; }

// The cast to unsigned char is needed because tolower has undefined behaviour for a negative char,
// which a byte of a UTF-8 name can be.
bool EqualFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
         });
}

bool EndsFolded(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && EqualFolded(s.substr(s.size() - end.size()), end);
}

// First element child with this exact local name, or a null node. pugi gives a null node no
// children and empty attributes, so calls can be chained, as in Child(Child(a, x), y), and a
// missing level simply yields nothing.
xml_node Child(xml_node n, std::string_view name) {
  for (xml_node c : n.children())
    if (Is(c, name)) return c;
  return {};
}

// The first element child whose name is `name` in any case (vendors differ: Method, method).
xml_node ChildFolded(xml_node n, std::string_view name) {
  for (xml_node c : n.children())
    if (IsElement(c) && EqualFolded(Local(c), name)) return c;
  return {};
}

// The node after `n` in document order below `root`: its first child when `descend` and it
// has one, else the next sibling of it or of its nearest ancestor below `root` that has one;
// null past the last. A walk without recursion, however deep the tree.
xml_node NextBelow(xml_node n, xml_node root, bool descend = true) {
  // Passing false for `descend` skips everything inside `n`, which CountSkippedExtensions uses to
  // step over a whole entry.
  if (descend && n.first_child()) return n.first_child();
  while (n != root && !n.next_sibling()) n = n.parent();
  // Climbing stops at `root` itself, so the siblings of `root` are not visited. A `root` without
  // children gives null at once.
  return n == root ? xml_node() : n.next_sibling();
}

// Type and value holders carry their content as one child element; addData is passed over so that
// vendor data placed first is not taken for the type or value.
xml_node FirstElement(xml_node n) {
  for (xml_node c : n.children())
    if (IsElement(c) && Local(c) != "addData") return c;
  return {};
}

// A missing attribute reads as "", so callers cannot tell it from an empty one and treat both as
// not given.
std::string Attr(xml_node n, const char* name) { return n.attribute(name).value(); }

// XML Schema allows both "true" and "1" for a boolean; a missing attribute or another spelling
// counts as false.
bool Flag(xml_node n, const char* name) {
  const std::string_view v = n.attribute(name).value();
  return v == "true" || v == "1";
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// `text` without its leading and trailing blank lines, every line ended by '\n'; "" when it
// holds nothing but blanks.
std::string TrimmedLines(std::string_view text) {
  // First pass: `begin` moves to the start of the first line that is not blank, so the indentation
  // of that line is kept. Reaching the end of the text here means there was nothing but blanks.
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find('\n', begin);
    if (!IsBlank(text.substr(begin, end == std::string_view::npos ? end : end - begin))) break;
    if (end == std::string_view::npos) return "";
    begin = end + 1;
  }
  // Second pass, from the end. For "\n  a\n\n" `begin` is 1 and `stop` goes 6, 5, 4, which leaves
  // "  a"; the '\n' added below ends that last line.
  size_t stop = text.size();  // the end of the last line that is not blank
  for (;;) {
    const size_t nl = stop == 0 ? std::string_view::npos : text.rfind('\n', stop - 1);
    const size_t lineStart = nl == std::string_view::npos ? 0 : nl + 1;
    if (!IsBlank(text.substr(lineStart, stop - lineStart))) break;
    stop = nl;  // the line at `begin` is not blank: this stays after it
  }
  // The result is either "" or ends with exactly one '\n' after a line that is not blank. Comment,
  // Variable, Body and Sfc rely on this when they look for the next '\n' or drop the last
  // character.
  std::string out(text.substr(begin, stop - begin));
  out += '\n';
  return out;
}

std::string Joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

std::string Plural(size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

struct VarListKind {
  std::string_view element;
  std::string_view keyword;
};
// Maps the interface's variable lists to their ST keywords. Interface prints nothing for a list
// that has no row here; configVars is absent because Configuration prints it itself, as
// VAR_CONFIG.
constexpr VarListKind kVarLists[] = {
    {"inputVars", "VAR_INPUT"},   {"outputVars", "VAR_OUTPUT"}, {"inOutVars", "VAR_IN_OUT"},
    {"localVars", "VAR"},         {"tempVars", "VAR_TEMP"},     {"externalVars", "VAR_EXTERNAL"},
    {"globalVars", "VAR_GLOBAL"}, {"accessVars", "VAR_ACCESS"},
};

// Walks the project once and appends one ProjectElement for each block of ST. Most helpers append
// to a string passed as `out` and take the indentation as a prefix for their lines. The text, line
// table and project are borrowed and must outlive the generator.
class Generator {
 public:
  Generator(std::string_view text, const LineTable& lines, Project* project)
      : m_text(text), m_lines(lines), m_project(project) {}

  void Run(xml_node root);

 private:
  int FirstLine(xml_node n) const;
  int LastLine(xml_node n) const;
  int Add(std::string keyword, std::string name, std::string header, std::string text, int parent,
          xml_node from);

  std::string FormattedText(xml_node n) const;
  void Comment(std::string* out, std::string_view text, const std::string& indent) const;
  void Documentation(std::string* out, xml_node owner, const std::string& indent) const;
  std::string Type(xml_node holder, const std::string& indent);
  std::string Value(xml_node holder);
  void Variable(std::string* out, xml_node var, const std::string& indent);
  void VarList(std::string* out, xml_node list, std::string_view keyword,
               const std::string& indent);
  void Interface(std::string* out, xml_node iface, const std::string& indent);
  void Body(std::string* out, xml_node body, const std::string& indent);
  void Sfc(std::string* out, xml_node sfc, const std::string& indent);
  void Diagram(std::string* out, xml_node diagram, std::string_view language,
               const std::string& indent);
  void DiagramComments(std::string* out, xml_node diagram, const std::string& indent) const;

  void DataTypes(xml_node dataTypes);
  void Pou(xml_node pou);
  void Method(xml_node method, int parent);
  void Property(xml_node property, int parent);
  // The header line of a method or property, and its text so far: the header, the
  // documentation and the interface.
  std::string MemberStart(const char* keyword, xml_node member, std::string* text);
  void Configuration(xml_node config);
  void GlobalVarLists(xml_node data);

  // The `data` entries of `owner`'s addData whose name ends with `suffix`; each is marked as
  // printed.
  std::vector<xml_node> Extensions(xml_node owner, std::string_view suffix);
  std::string AccessModifier(xml_node owner);
  void CountSkippedExtensions(xml_node root);

  // Must be the same text that pugi parsed and that m_lines was built from, since node offsets are
  // looked up in both.
  std::string_view m_text;
  const LineTable& m_lines;
  Project* m_project;
  std::unordered_set<const void*> m_used;  // data entries of addData that are printed
};

int Generator::FirstLine(xml_node n) const {
  return m_lines.LineOf(static_cast<size_t>(std::max<ptrdiff_t>(0, n.offset_debug())));
}

// pugi keeps no position for an end tag, so this goes to the deepest last node inside `n` and
// searches the source from there for the closing name.
int Generator::LastLine(xml_node n) const {
  // The end tag follows the last node inside, past any text of it.
  xml_node last = n;
  while (last.last_child()) last = last.last_child();
  // Starting behind the last inner node keeps the search from stopping at end tags of earlier
  // content. The length of the parsed value can be shorter than its source, for instance where
  // "&amp;" became "&", but then the search merely starts a little early.
  size_t from = static_cast<size_t>(std::max<ptrdiff_t>(0, last.offset_debug()));
  if (last != n) from += strlen(last.value());
  if (from > m_text.size()) from = m_text.size();
  // "/NAME" then '>' or a blank: a parse in place may have put a NUL where its '<' was.
  const std::string close = std::string("/") + n.name();
  // A match must be the whole name: looking for "/pou" has to pass over "/pous>". If there is no
  // match, the line of the last inner node is used.
  size_t at = m_text.find(close, from);
  while (at != std::string_view::npos && at + close.size() < m_text.size() &&
         m_text[at + close.size()] != '>' && m_text[at + close.size()] != ' ' &&
         m_text[at + close.size()] != '\t' && m_text[at + close.size()] != '\n' &&
         m_text[at + close.size()] != '\r')
    at = m_text.find(close, at + 1);
  return m_lines.LineOf(at == std::string_view::npos ? from : at);
}

// Appends one element and returns its index, which children pass as `parent`; top-level elements
// pass -1. A parent must therefore be added before its children, and elements must not be
// reordered or removed afterwards without fixing those indices.
int Generator::Add(std::string keyword, std::string name, std::string header, std::string text,
                   int parent, xml_node from) {
  ProjectElement e;
  e.keyword = std::move(keyword);
  e.name = std::move(name);
  e.header = std::move(header);
  e.text = std::move(text);
  e.text.shrink_to_fit();  // built by appending: no slack kept while the document lives
  e.parent = parent;
  e.firstLine = FirstLine(from);
  // Keeps the range from running backwards when the end was found before the start or a position
  // was unknown.
  e.lastLine = std::max(e.firstLine, LastLine(from));
  m_project->elements.push_back(std::move(e));
  return static_cast<int>(m_project->elements.size() - 1);
}

// The text of a formatted text (XHTML, or text and CDATA straight in the element), in
// document order, without recursion: a line break for <br/>, one between paragraphs.
std::string Generator::FormattedText(xml_node n) const {
  std::string out;
  if (!n) return out;
  // Visits nodes at every depth, so text inside inline markup such as <b> or <span> is kept while
  // the tags vanish.
  for (xml_node c = n.first_child(); c; c = NextBelow(c, n)) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
    } else if (IsElement(c)) {
      const std::string_view name = Local(c);
      if (name == "br") {
        // A <br/> always breaks the line, while a paragraph breaks it only if text precedes it on
        // the same line. "<p>a</p><p>b</p>" gives "a\nb", with no empty line at the start or
        // between.
        out += '\n';
      } else if ((name == "p" || name == "div" || name == "li" || name == "pre") && !out.empty() &&
                 out.back() != '\n') {
        out += '\n';
      }
    }
  }
  return out;
}

// Prints nothing for blank text. One line becomes "(* text *)"; several lines go between "(*" and
// "*)" on lines of their own, each with the indentation in front.
void Generator::Comment(std::string* out, std::string_view text, const std::string& indent) const {
  const std::string lines = TrimmedLines(text);
  if (lines.empty()) return;
  // TrimmedLines ends its result with '\n', so a first '\n' in the last position means there is a
  // single line.
  if (lines.find('\n') == lines.size() - 1) {
    *out += indent + "(* " + lines.substr(0, lines.size() - 1) + " *)\n";
    return;
  }
  *out += indent + "(*\n";
  for (size_t begin = 0; begin < lines.size();) {
    const size_t end = lines.find('\n', begin);
    *out += indent;
    out->append(lines, begin, end - begin + 1);
    begin = end + 1;
  }
  *out += indent + "*)\n";
}

void Generator::Documentation(std::string* out, xml_node owner, const std::string& indent) const {
  if (xml_node doc = Child(owner, "documentation")) Comment(out, FormattedText(doc), indent);
}

// The type held by `holder` (a type, baseType or returnType element), as ST; a struct takes
// several lines, its inner ones indented below `indent`.
std::string Generator::Type(xml_node holder, const std::string& indent) {
  // The element's own name says which type it is. Nested types are resolved by calling Type again
  // on their baseType, so a missing baseType prints as the placeholder comment at that place and
  // the rest of the declaration stays intact.
  const xml_node t = FirstElement(holder);
  if (!t) return "(* no type given *)";
  const std::string_view kind = Local(t);
  if (kind == "string" || kind == "wstring") {
    const std::string length = Attr(t, "length");
    return std::string(kind == "string" ? "STRING" : "WSTRING") +
           (length.empty() ? "" : "(" + length + ")");
  }
  // Dimensions are listed in document order: two of them with bounds 0 to 9 and 1 to 4 over INT
  // give "ARRAY [0..9, 1..4] OF INT".
  if (kind == "array") {
    std::vector<std::string> dims;
    for (xml_node d : t.children())
      if (Is(d, "dimension")) dims.push_back(Attr(d, "lower") + ".." + Attr(d, "upper"));
    return "ARRAY [" + Joined(dims, ", ") + "] OF " + Type(Child(t, "baseType"), indent);
  }
  if (kind == "derived") return Attr(t, "name");
  // Values without a number are printed by name alone, as in "(Idle, Running := 5)". A base type,
  // if given, goes in front: "INT (Idle, Running := 5)".
  if (kind == "enum") {
    std::vector<std::string> values;
    for (xml_node v : Child(t, "values").children()) {
      if (!Is(v, "value")) continue;
      const std::string value = Attr(v, "value");
      values.push_back(Attr(v, "name") + (value.empty() ? "" : " := " + value));
    }
    const xml_node base = Child(t, "baseType");
    return (base ? Type(base, indent) + " " : std::string()) + "(" + Joined(values, ", ") + ")";
  }
  // The first line carries no indentation because it continues the caller's line, after "name : ".
  // END_STRUCT gets `indent` so that it lines up with the start of that declaration, and the
  // caller adds the ';'.
  if (kind == "struct") {
    std::string out = "STRUCT\n";
    for (xml_node v : t.children())
      if (Is(v, "variable")) Variable(&out, v, indent + "    ");
    Documentation(&out, t, indent + "    ");
    return out + indent + "END_STRUCT";
  }
  // Prints the base type followed by its bounds, for instance "INT (0..100)".
  if (kind == "subrangeSigned" || kind == "subrangeUnsigned") {
    const xml_node range = Child(t, "range");
    return Type(Child(t, "baseType"), indent) + " (" + Attr(range, "lower") + ".." +
           Attr(range, "upper") + ")";
  }
  if (kind == "pointer") return "POINTER TO " + Type(Child(t, "baseType"), indent);
  if (kind == "reference") return "REFERENCE TO " + Type(Child(t, "baseType"), indent);
  return std::string(kind);  // an elementary type, by its name: BOOL, INT, TIME, LTIME ...
}

// The value held by `holder` (an initialValue or a value of an array or struct value).
std::string Generator::Value(xml_node holder) {
  const xml_node v = FirstElement(holder);
  const std::string_view kind = v ? Local(v) : std::string_view();
  if (kind == "simpleValue") return Attr(v, "value");
  std::vector<std::string> items;
  if (kind == "arrayValue") {
    for (xml_node item : v.children()) {
      if (!Is(item, "value")) continue;
      const std::string repeat = Attr(item, "repetitionValue");
      const std::string value = Value(item);
      // A repeated item is written with its count in front: repetitionValue 3 and value 0 give
      // "3(0)". A count of 1 or none prints the value alone.
      items.push_back(repeat.empty() || repeat == "1" ? value : repeat + "(" + value + ")");
    }
    return "[" + Joined(items, ", ") + "]";
  }
  if (kind == "structValue") {
    for (xml_node item : v.children())
      if (Is(item, "value")) items.push_back(Attr(item, "member") + " := " + Value(item));
    return "(" + Joined(items, ", ") + ")";
  }
  return "";
}

// One declaration a line: `name AT address : type := value; (* documentation *)`.
void Generator::Variable(std::string* out, xml_node var, const std::string& indent) {
  std::string line = indent + Attr(var, "name");
  // The size has not grown past the indentation, so there was no name. Such a variable is
  // identified by its instance path, with the alias in front if there is one: "alias : path :
  // type".
  if (line.size() == indent.size()) {  // a configuration or access variable
    const std::string alias = Attr(var, "alias");
    line += alias.empty() ? Attr(var, "instancePathAndName")
                          : alias + " : " + Attr(var, "instancePathAndName");
  }
  const std::string address = Attr(var, "address");
  if (!address.empty()) line += " AT " + address;
  // A struct type puts line breaks into `line`; everything added after this point then follows its
  // END_STRUCT.
  line += " : " + Type(Child(var, "type"), indent);
  const std::string direction = Attr(var, "direction");
  if (!direction.empty()) line += " " + direction;
  if (xml_node init = Child(var, "initialValue")) {
    const std::string value = Value(init);
    if (!value.empty()) line += " := " + value;
  }
  line += ";";
  // Documentation of one line goes behind the declaration. Longer text goes below it as a block
  // comment, because it would otherwise break up the line.
  std::string doc;
  if (xml_node d = Child(var, "documentation")) doc = TrimmedLines(FormattedText(d));
  if (!doc.empty() && doc.find('\n') == doc.size() - 1) {
    *out += line + " (* " + doc.substr(0, doc.size() - 1) + " *)\n";
    return;
  }
  *out += line + "\n";
  if (!doc.empty()) Comment(out, doc, indent);
}

// The keyword, its qualifiers and the list's name make up the first line, for instance "VAR_GLOBAL
// CONSTANT (* Limits *)". GlobalVarLists takes that first line as the element's header, so nothing
// may be printed before it.
void Generator::VarList(std::string* out, xml_node list, std::string_view keyword,
                        const std::string& indent) {
  std::string head = indent + std::string(keyword);
  if (Flag(list, "constant")) head += " CONSTANT";
  if (Flag(list, "retain")) head += " RETAIN";
  if (Flag(list, "nonretain")) head += " NON_RETAIN";
  if (Flag(list, "persistent")) head += " PERSISTENT";
  const std::string name = Attr(list, "name");
  *out += head + (name.empty() ? "" : " (* " + name + " *)") + "\n";
  Documentation(out, list, indent + "    ");
  for (xml_node v : list.children()) {
    if (Is(v, "variable") || Is(v, "accessVariable") || Is(v, "configVariable")) {
      Variable(out, v, indent + "    ");
    }
  }
  *out += indent + "END_VAR\n";
}

// Lists keep their document order, not the order of kVarLists. The return type is not printed
// here, since Pou and MemberStart put it in the header line. A null `iface` prints nothing.
void Generator::Interface(std::string* out, xml_node iface, const std::string& indent) {
  for (xml_node list : iface.children()) {
    for (const VarListKind& k : kVarLists)
      if (Is(list, k.element)) VarList(out, list, k.keyword, indent);
  }
  Documentation(out, iface, indent);
}

// One body element may hold several language elements; they are printed one after the other, and
// an element of another name is passed over. Body and Sfc call each other, because actions and
// macro steps contain bodies of their own.
void Generator::Body(std::string* out, xml_node body, const std::string& indent) {
  Documentation(out, body, indent);
  for (xml_node lang : body.children()) {
    if (!IsElement(lang)) continue;
    const std::string_view name = Local(lang);
    if (name == "ST" || name == "IL") {
      // As written; indented only where it is nested (an action of a step).
      const std::string lines = TrimmedLines(FormattedText(lang));
      for (size_t begin = 0; begin < lines.size();) {
        const size_t end = lines.find('\n', begin);
        // An empty line gets no indentation, so no trailing blanks are added to the source.
        if (end > begin) *out += indent;
        out->append(lines, begin, end - begin + 1);
        begin = end + 1;
      }
    } else if (name == "SFC") {
      Sfc(out, lang, indent);
    } else if (name == "FBD" || name == "LD") {
      Diagram(out, lang, name, indent);
    }
  }
}

// The SFC network in its textual form: each step with its actions, each transition from the
// steps before it to the steps after it with its condition.
void Generator::Sfc(std::string* out, xml_node sfc, const std::string& indent) {
  // The XML stores a link only at its receiving end, as a refLocalId. The first loop therefore
  // collects links in both directions before anything is printed; a step or transition may refer
  // to an object that comes later in the document.
  std::unordered_map<std::string, xml_node> byId;
  std::unordered_map<std::string, std::vector<std::string>> preds, succs;
  for (xml_node n : sfc.children()) {
    if (!IsElement(n)) continue;
    const std::string id = Attr(n, "localId");
    if (id.empty()) continue;
    byId[id] = n;
    // Only connection points directly under the object count. One inside a transition's condition
    // belongs to the logic of that condition and must not become a predecessor step.
    for (xml_node in : n.children()) {
      if (!Is(in, "connectionPointIn")) continue;
      for (xml_node c : in.children()) {
        if (!Is(c, "connection")) continue;
        const std::string ref = Attr(c, "refLocalId");
        preds[id].push_back(ref);
        succs[ref].push_back(id);
      }
    }
  }
  // The steps reached from `start` through divergences and convergences.
  auto reach = [&](const std::string& start, bool forward) {
    std::vector<std::string> names;
    // Each id is handled once, starting point included, so a loop in the links cannot keep the
    // walk running.
    std::unordered_set<std::string> seen{start};
    auto& links = forward ? succs : preds;
    // Pushed in reverse because the stack is taken from the back; the names then come out in the
    // order of the links.
    std::vector<std::string> stack(links[start].rbegin(), links[start].rend());
    while (!stack.empty()) {
      const std::string id = stack.back();
      stack.pop_back();
      if (!seen.insert(id).second) continue;
      const auto it = byId.find(id);
      if (it == byId.end()) continue;
      const std::string_view kind = Local(it->second);
      // The walk ends at a step and does not look beyond it. Objects of other kinds, such as
      // action blocks, end it without giving a name.
      if (kind == "step" || kind == "macroStep") {
        names.push_back(Attr(it->second, "name"));
      } else if (kind == "jumpStep") {
        // A jump stands for the step it goes to, so it matters only when looking forward; looking
        // back, it adds nothing.
        if (forward) names.push_back(Attr(it->second, "targetName"));
      } else if (kind.ends_with("Divergence") || kind.ends_with("Convergence")) {
        const auto& next = links[id];
        stack.insert(stack.end(), next.rbegin(), next.rend());
      }
    }
    return names.size() == 1 ? names[0]
           : names.empty()   ? std::string("(* no step *)")
                             : "(" + Joined(names, ", ") + ")";
  };
  const std::string in = indent + "    ";
  for (xml_node n : sfc.children()) {
    if (!IsElement(n)) continue;
    const std::string_view kind = Local(n);
    const std::string id = Attr(n, "localId");
    if (kind == "step" || kind == "macroStep") {
      Documentation(out, n, indent);
      *out += indent + (Flag(n, "initialStep") ? "INITIAL_STEP " : "STEP ") + Attr(n, "name") +
              ":" + (kind == "macroStep" ? " (* macro step *)" : "") + "\n";
      // Action blocks are connected to their step like any other successor, so they are picked out
      // of the step's outgoing links. Transitions and divergences in the same list are skipped
      // here.
      for (const std::string& blockId : succs[id]) {
        const auto it = byId.find(blockId);
        if (it == byId.end() || Local(it->second) != "actionBlock") continue;
        for (xml_node a : it->second.children()) {
          if (!Is(a, "action")) continue;
          std::string qualifier = Attr(a, "qualifier");
          // N (non-stored) is the standard's default qualifier, written out so that the
          // association is never empty. With qualifier L, duration T#5s and a reference to Pump
          // the line is "Pump(L, T#5s);".
          if (qualifier.empty()) qualifier = "N";
          const std::string duration = Attr(a, "duration");
          const std::string indicator = Attr(a, "indicator");
          const std::string association = qualifier + (duration.empty() ? "" : ", " + duration) +
                                          (indicator.empty() ? "" : ", " + indicator);
          // A reference prints as a call-like line, while an inline action prints its whole body
          // between ACTION and END_ACTION. An action with neither leaves just its documentation.
          if (xml_node ref = Child(a, "reference")) {
            *out += in + Attr(ref, "name") + "(" + association + ");\n";
          } else if (xml_node inl = Child(a, "inline")) {
            *out += in + "ACTION (" + association + "):\n";
            Body(out, inl, in + "    ");
            *out += in + "END_ACTION\n";
          }
          Documentation(out, a, in);
        }
      }
      if (kind == "macroStep") {
        if (xml_node body = Child(n, "body")) Body(out, body, in);
      }
      *out += indent + "END_STEP\n";
    } else if (kind == "transition") {
      Documentation(out, n, indent);
      const std::string priority = Attr(n, "priority");
      // For a transition of priority 1 from S1 to S2 this gives "TRANSITION (PRIORITY := 1) FROM
      // S1 TO S2"; the condition and END_TRANSITION follow below.
      std::string head = indent + "TRANSITION " +
                         (priority.empty() ? "" : "(PRIORITY := " + priority + ") ") + "FROM " +
                         reach(id, false) + " TO " + reach(id, true);
      const xml_node cond = Child(n, "condition");
      const bool negated = Flag(cond, "negated");
      // An ST condition is an expression (`:= expr;`), on one line or several; an IL one
      // follows a colon.
      std::string text;
      // Stays true for text that can stand behind ":=". It turns false for an inline condition in
      // another language than ST, which Body prints as separate lines that cannot be wrapped in
      // NOT (...) or closed with ';'.
      bool expression = true;
      if (xml_node ref = Child(cond, "reference")) {
        text = Attr(ref, "name") + "\n";
      } else if (xml_node inl = Child(cond, "inline")) {
        if (xml_node st = Child(inl, "ST")) {
          text = TrimmedLines(FormattedText(st));
        } else {
          Body(&text, inl, in);
          expression = false;
        }
      } else if (Child(cond, "connectionPointIn")) {
        text = "(* a condition drawn as a network, not printed *)\n";
      } else {
        text = "(* no condition *)\n";
      }
      // An inline condition holding just blanks leaves `text` empty. Filling it here also
      // guarantees that the pop_back below has a '\n' to remove.
      if (text.empty()) text = "(* no condition *)\n";
      if (!expression) {
        *out +=
            head + (negated ? " : (* negated *)\n" : " :\n") + text + indent + "END_TRANSITION\n";
        continue;
      }
      // Takes off the line end and then a ';' the source may have, since one is added again at the
      // end. "a AND b;\n" becomes "a AND b", and "NOT (a AND b)" if negated; without the
      // parentheses NOT would bind to `a` alone.
      text.pop_back();
      if (text.ends_with(';')) text.pop_back();
      if (negated) text = "NOT (" + text + ")";
      if (text.find('\n') == std::string::npos) {
        *out += head + " := " + text + "; END_TRANSITION\n";
      } else {
        *out += head + " :=\n" + text + ";\n" + indent + "END_TRANSITION\n";
      }
    }
  }
  DiagramComments(out, sfc, indent);
}

void Generator::DiagramComments(std::string* out, xml_node diagram,
                                const std::string& indent) const {
  for (xml_node n : diagram.children())
    if (Is(n, "comment")) Comment(out, FormattedText(Child(n, "content")), indent);
}

// A diagram is not drawn: one note line names its language and what it holds, and its
// comments print as comments.
void Generator::Diagram(std::string* out, xml_node diagram, std::string_view language,
                        const std::string& indent) {
  // Networks are not marked in the XML, so they are counted as groups of connected objects, with a
  // union-find over the positions in `objects`.
  std::unordered_map<std::string, size_t> index;
  std::vector<xml_node> objects;
  size_t blocks = 0, contacts = 0, coils = 0;
  for (xml_node n : diagram.children()) {
    if (!IsElement(n)) continue;
    const std::string_view kind = Local(n);
    blocks += kind == "block";
    contacts += kind == "contact";
    coils += kind == "coil";
    // Rails join every rung of a ladder: a network is what is connected without them.
    if (kind == "comment" || kind == "error" || kind == "leftPowerRail" ||
        kind == "rightPowerRail" || kind == "addData" || kind == "documentation") {
      continue;
    }
    // Excluded objects have no entry here, so a connection to a power rail finds nothing below and
    // joins nothing. Two rungs that share only the left rail stay two networks.
    index[Attr(n, "localId")] = objects.size();
    objects.push_back(n);
  }
  std::vector<size_t> parent(objects.size());
  std::iota(parent.begin(), parent.end(), size_t{0});
  // Returns the representative of a group and shortens the path on the way, so later lookups take
  // fewer steps.
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    const xml_node o = objects[i];
    // Connections can sit deep inside an object, such as under the input variables of a block, so
    // the whole subtree is searched.
    for (xml_node c = o.first_child(); c; c = NextBelow(c, o)) {
      if (!Is(c, "connection")) continue;
      const auto it = index.find(Attr(c, "refLocalId"));
      // Joins the two groups. With objects A, B and C, where B refers to A and C to nothing, A and
      // B share one representative and C keeps its own.
      if (it != index.end()) parent[find(i)] = find(it->second);
    }
  }
  size_t networks = 0;
  // Each group has exactly one member that is its own parent, so counting those counts the
  // networks: 2 for A, B and C above. An unconnected object counts as a network of its own.
  for (size_t i = 0; i < objects.size(); ++i) networks += find(i) == i;
  std::string note = std::string(language) + " body: " + Plural(networks, "network", "networks") +
                     ", " + Plural(blocks, "block", "blocks");
  if (language == "LD") {
    note += ", " + Plural(contacts, "contact", "contacts") + ", " + Plural(coils, "coil", "coils");
  }
  *out += indent + "(* " + note + "; the diagram is not printed *)\n";
  DiagramComments(out, diagram, indent);
}

// Matches on the end of the name, ignoring case, so the part in front of the suffix may differ.
// Looks only at addData directly under `owner`; a null owner gives an empty list.
std::vector<xml_node> Generator::Extensions(xml_node owner, std::string_view suffix) {
  std::vector<xml_node> found;
  for (xml_node add : owner.children()) {
    if (!Is(add, "addData")) continue;
    for (xml_node data : add.children()) {
      if (Is(data, "data") && EndsFolded(data.attribute("name").value(), suffix)) {
        found.push_back(data);
        // The node's internal pointer serves as its identity, for CountSkippedExtensions to look
        // up. An entry is marked as soon as it is asked for, whatever the caller then prints of
        // it.
        m_used.insert(data.internal_object());
      }
    }
  }
  return found;
}

// Returns the first modifier that is set, in upper case and with a trailing blank, so MemberStart
// can put it straight before the name: "METHOD PRIVATE Reset". Without one the result is "" and no
// double blank appears.
std::string Generator::AccessModifier(xml_node owner) {
  for (xml_node data : Extensions(owner, "/accessmodifiers")) {
    const xml_node m = ChildFolded(data, "AccessModifiers");
    for (const char* word : {"Private", "Protected", "Internal", "Public"}) {
      if (Flag(m, word)) {
        std::string upper = word;
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return upper + " ";
      }
    }
  }
  return "";
}

// All types of one dataTypes element go into a single TYPE ... END_TYPE block and form one project
// element. An element without types adds nothing, not even an empty block.
void Generator::DataTypes(xml_node dataTypes) {
  std::string text = "TYPE\n";
  bool any = false;
  for (xml_node t : dataTypes.children()) {
    if (!Is(t, "dataType")) continue;
    any = true;
    Documentation(&text, t, "    ");
    std::string line = "    " + Attr(t, "name") + " : " + Type(Child(t, "baseType"), "    ");
    if (xml_node init = Child(t, "initialValue")) {
      const std::string value = Value(init);
      if (!value.empty()) line += " := " + value;
    }
    text += line + ";\n";
  }
  if (!any) return;
  Add("TYPE", "", "TYPE", text + "END_TYPE\n", -1, dataTypes);
}

void Generator::Pou(xml_node pou) {
  const std::string name = Attr(pou, "name");
  const std::string type = Attr(pou, "pouType");
  std::string keyword;
  if (type == "program") {
    keyword = "PROGRAM";
  } else if (type == "functionBlock") {
    keyword = "FUNCTION_BLOCK";
  } else if (type == "function") {
    keyword = "FUNCTION";
  } else {
    // A pouType that is not one of the three above is still printed, under its own name in upper
    // case; "POU" stands in when the attribute is missing.
    for (char c : type) keyword += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (keyword.empty()) keyword = "POU";
  }
  const xml_node iface = Child(pou, "interface");
  std::string header = keyword + " " + name;
  if (xml_node ret = Child(iface, "returnType")) header += " : " + Type(ret, "");
  // Inheritance is kept in extension data of the interface, not of the POU, and is added to the
  // header behind the return type.
  for (xml_node data : Extensions(iface, "/pouinheritance")) {
    const xml_node inheritance = ChildFolded(data, "Inheritance");
    std::vector<std::string> implements;
    for (xml_node c : inheritance.children()) {
      if (!IsElement(c)) continue;
      // Names one by one, or several in one element, separated by commas or blanks.
      std::string names = TrimmedLines(FormattedText(c));
      for (char& ch : names)
        if (ch == '\n' || ch == '\t' || ch == ',') ch = ' ';
      std::vector<std::string> list;
      for (size_t i = 0; i < names.size();) {
        const size_t j = names.find(' ', i);
        if (j != i) list.push_back(names.substr(i, j == std::string::npos ? j : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
      }
      if (EqualFolded(Local(c), "Extends") && !list.empty()) header += " EXTENDS " + list[0];
      if (EqualFolded(Local(c), "Implements")) {
        implements.insert(implements.end(), list.begin(), list.end());
      }
    }
    if (!implements.empty()) header += " IMPLEMENTS " + Joined(implements, ", ");
  }
  std::string text;
  Documentation(&text, pou, "");
  Interface(&text, iface, "");
  // Bodies are collected apart from the declarations, because their beginning decides which header
  // line is used.
  std::string bodies;
  for (xml_node body : pou.children())
    if (Is(body, "body")) Body(&bodies, body, "");
  // Some tools keep the whole POU, its header line and declarations too, in the ST body: the
  // header line is then the body's own, and nothing of it is printed twice.
  const size_t start = bodies.find_first_not_of(" \t\n");
  // The keyword must be the first thing in the body, start its line and be followed by a blank, so
  // "PROGRAMX := 1;" does not count. The comparison is case-sensitive.
  if (start != std::string::npos && bodies.compare(start, keyword.size() + 1, keyword + " ") == 0 &&
      (start == 0 || bodies[start - 1] == '\n')) {
    const size_t eol = bodies.find('\n', start);
    // Takes over the body's own first line as header and removes it from the body, so that it
    // appears once, at the top. Body ends its text with '\n', so `eol` is found.
    header = bodies.substr(start, eol - start);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.pop_back();
    bodies.erase(0, eol + 1);
  }
  text = header + "\n" + text + bodies;
  // A body that holds the whole POU usually brings its closing line too, with or without ';'. It
  // is added only if missing, so that END_FUNCTION_BLOCK, for example, is not printed twice.
  if (!text.ends_with("END_" + keyword + "\n") && !text.ends_with("END_" + keyword + ";\n")) {
    text += "END_" + keyword + "\n";
  }
  // Added before its parts, since actions, transitions, methods and properties need this index as
  // their parent. `text` is moved from here and must not be used afterwards.
  const int self = Add(keyword, name, header, std::move(text), -1, pou);

  // The POU's actions and transitions: each its name, documentation and body.
  struct Part {
    const char* list;
    const char* element;
    std::string keyword;
  };
  for (const Part& part :
       {Part{"actions", "action", "ACTION"}, Part{"transitions", "transition", "TRANSITION"}}) {
    for (xml_node node : Child(pou, part.list).children()) {
      if (!Is(node, part.element)) continue;
      const std::string head = part.keyword + " " + Attr(node, "name") + ":";
      std::string t = head + "\n";
      Documentation(&t, node, "");
      if (xml_node body = Child(node, "body")) Body(&t, body, "");
      Add(part.keyword, Attr(node, "name"), head, t + "END_" + part.keyword + "\n", self, node);
    }
  }
  // Methods and properties are kept in extension data of the POU. They become elements of their
  // own below it, as actions do, and are not part of the POU's text.
  for (xml_node data : Extensions(pou, "/method")) {
    for (xml_node m : data.children())
      if (IsElement(m) && EqualFolded(Local(m), "Method")) Method(m, self);
  }
  for (xml_node data : Extensions(pou, "/property")) {
    for (xml_node p : data.children())
      if (IsElement(p) && EqualFolded(Local(p), "Property")) Property(p, self);
  }
}

// Returns the header and also writes it as the first line of `text`, replacing what was there. The
// caller adds the bodies and the closing END line, as in "METHOD PUBLIC Start : BOOL" ...
// "END_METHOD".
std::string Generator::MemberStart(const char* keyword, xml_node member, std::string* text) {
  const xml_node iface = Child(member, "interface");
  std::string head = std::string(keyword) + " " + AccessModifier(member) + Attr(member, "name");
  if (xml_node ret = Child(iface, "returnType")) head += " : " + Type(ret, "");
  *text = head + "\n";
  Documentation(text, member, "");
  Interface(text, iface, "");
  return head;
}

void Generator::Method(xml_node method, int parent) {
  std::string t;
  const std::string head = MemberStart("METHOD", method, &t);
  for (xml_node body : method.children())
    if (Is(body, "body")) Body(&t, body, "");
  Add("METHOD", Attr(method, "name"), head, t + "END_METHOD\n", parent, method);
}

void Generator::Property(xml_node property, int parent) {
  std::string t;
  const std::string head = MemberStart("PROPERTY", property, &t);
  // GET comes before SET whatever their order in the XML, and an accessor that is missing prints
  // nothing. Each accessor has its own declarations and body between GET and END_GET or SET and
  // END_SET, all in the text of the one PROPERTY element.
  for (const char* accessor : {"GetAccessor", "SetAccessor"}) {
    const xml_node a = ChildFolded(property, accessor);
    if (!a) continue;
    const std::string word = accessor[0] == 'G' ? "GET" : "SET";
    t += word + "\n";
    Documentation(&t, a, "");
    Interface(&t, Child(a, "interface"), "");
    for (xml_node body : a.children())
      if (Is(body, "body")) Body(&t, body, "");
    t += "END_" + word + "\n";
  }
  Add("PROPERTY", Attr(property, "name"), head, t + "END_PROPERTY\n", parent, property);
}

void Generator::Configuration(xml_node config) {
  const std::string head = "CONFIGURATION " + Attr(config, "name");
  std::string t = head + "\n";
  Documentation(&t, config, "    ");
  // One program instance, for example "PROGRAM Main WITH Fast : MainProg;". An empty `task` leaves
  // out the WITH part.
  auto instance = [&](std::string* out, xml_node inst, const std::string& task,
                      const std::string& indent) {
    *out += indent + "PROGRAM " + Attr(inst, "name") + (task.empty() ? "" : " WITH " + task) +
            " : " + Attr(inst, "typeName") + ";\n";
    Documentation(out, inst, indent + "    ");
  };
  // In the order ST declares them (the XML keeps resources before the configuration's
  // globals and a resource's tasks before its globals): globals, resources, access paths,
  // instance values; in a resource its globals, its tasks, then the program instances.
  auto each = [](xml_node parent, std::string_view name, const auto& f) {
    for (xml_node n : parent.children())
      if (Is(n, name)) f(n);
  };
  each(config, "globalVars", [&](xml_node c) { VarList(&t, c, "VAR_GLOBAL", "    "); });
  each(config, "resource", [&](xml_node c) {
    t += "    RESOURCE " + Attr(c, "name") + "\n";
    Documentation(&t, c, "        ");
    each(c, "globalVars", [&](xml_node r) { VarList(&t, r, "VAR_GLOBAL", "        "); });
    each(c, "task", [&](xml_node r) {
      // Only settings that are present are listed, in this fixed order: interval T#10ms and
      // priority 1 on a task Fast give "TASK Fast(INTERVAL := T#10ms, PRIORITY := 1);".
      std::vector<std::string> settings;
      for (const char* key : {"single", "interval", "priority"}) {
        const std::string v = Attr(r, key);
        if (v.empty()) continue;
        std::string upper = key;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        settings.push_back(upper + " := " + v);
      }
      t += "        TASK " + Attr(r, "name") + "(" + Joined(settings, ", ") + ");\n";
      Documentation(&t, r, "            ");
    });
    // A second pass over the tasks, because the XML nests instances inside their task while ST
    // declares all tasks first and then names them after WITH.
    each(c, "task", [&](xml_node r) {
      each(r, "pouInstance", [&](xml_node i) { instance(&t, i, Attr(r, "name"), "        "); });
    });
    // Instances directly under the resource belong to no task and follow last, without WITH.
    each(c, "pouInstance", [&](xml_node r) { instance(&t, r, "", "        "); });
    t += "    END_RESOURCE\n";
  });
  each(config, "accessVars", [&](xml_node c) { VarList(&t, c, "VAR_ACCESS", "    "); });
  each(config, "configVars", [&](xml_node c) { VarList(&t, c, "VAR_CONFIG", "    "); });
  Add("CONFIGURATION", Attr(config, "name"), head, t + "END_CONFIGURATION\n", -1, config);
}

// Lists of global variables that tools keep in the project's extension data.
void Generator::GlobalVarLists(xml_node data) {
  for (xml_node list : data.children()) {
    if (!Is(list, "globalVars")) continue;
    const std::string name = Attr(list, "name");
    std::string t;
    VarList(&t, list, "VAR_GLOBAL", "");
    // Must be taken before `t` is moved into Add. VarList wrote with no indentation, so the first
    // line can serve as the header as it is.
    const std::string head = t.substr(0, t.find('\n'));
    Add("VAR_GLOBAL", name, head, std::move(t), -1, list);
  }
}

// Counts the extension entries that nothing asked for. Depends on m_used being complete, so it has
// to run after all printing.
void Generator::CountSkippedExtensions(xml_node root) {
  // A skipped entry counts once, with whatever it holds.
  for (xml_node n = root; n;) {
    const bool skipped =
        Is(n, "data") && Is(n.parent(), "addData") && !m_used.count(n.internal_object());
    m_project->skippedExtensions += skipped;
    // An entry that was used is still searched, so an unused one nested in it is counted. A
    // skipped entry is stepped over: one that holds two further entries adds 1, not 3.
    n = NextBelow(n, root, !skipped);
  }
}

// `root` is the project element itself, whose direct children are read here. Elements come out as
// types and configurations in document order, followed by the global lists from the extension
// data.
void Generator::Run(xml_node root) {
  m_project->name = Attr(Child(root, "contentHeader"), "name");
  for (xml_node part : root.children()) {
    if (Is(part, "types")) {
      for (xml_node c : part.children()) {
        if (Is(c, "dataTypes")) DataTypes(c);
        if (Is(c, "pous")) {
          for (xml_node pou : c.children())
            if (Is(pou, "pou")) Pou(pou);
        }
      }
    } else if (Is(part, "instances")) {
      for (xml_node config : Child(part, "configurations").children())
        if (Is(config, "configuration")) Configuration(config);
    }
  }
  for (xml_node data : Extensions(root, "/globalvars")) GlobalVarLists(data);
  CountSkippedExtensions(root);
}

}  // namespace

// Adds to `project` without clearing it first: elements are appended and the count of skipped
// entries is increased. Parent indices count from the start of the project's list, so they stay
// right even if it already held elements.
void GenerateProject(pugi::xml_node root, std::string_view text, const LineTable& lines,
                     Project* project) {
  Generator(text, lines, project).Run(root);
}

}  // namespace tarvel::print::plcopen
