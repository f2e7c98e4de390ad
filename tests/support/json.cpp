// A small JSON reader for tests.
#include "support/json.h"

#include <cstdlib>

namespace tarvel::testing {

namespace {

// Both lookup operators return this by reference, so a chain such as doc["a"][3]["b"] stays valid
// when a link is missing.
const Json kNull;

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  bool Parse(Json* out, std::string* error) {
    // Blanks may follow the value, but nothing else may: "1 2" fails at offset 2.
    if (!Value(out, 0) || (Skip(), m_at != m_text.size())) {
      *error = "not JSON at offset " + std::to_string(m_at);
      return false;
    }
    return true;
  }

 private:
  void Skip() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                    m_text[m_at] == '\r' || m_text[m_at] == '\t'))
      ++m_at;
  }
  bool Eat(char c) {
    Skip();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    // Near the end substr yields a shorter piece, which can't match. A failed match leaves m_at
    // alone, so Value can try the next word.
    if (m_text.substr(m_at, w.size()) != w) return false;
    m_at += w.size();
    return true;
  }
  // Writes the code point in one to four bytes; 0x20AC takes the third branch and becomes E2 82
  // AC.
  static void Utf8(unsigned c, std::string* out) {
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
  bool Hex4(unsigned* c) {
    if (m_at + 4 > m_text.size()) return false;
    *c = static_cast<unsigned>(strtoul(std::string(m_text.substr(m_at, 4)).c_str(), nullptr, 16));
    m_at += 4;
    return true;
  }
  bool String(std::string* out) {
    // Eat skips blanks before the opening quote only; the loop below reads m_text directly and so
    // keeps those inside the string.
    if (!Eat('"')) return false;
    while (m_at < m_text.size() && m_text[m_at] != '"') {
      char c = m_text[m_at++];
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (m_at >= m_text.size()) return false;
      c = m_text[m_at++];
      switch (c) {
        case 'n':
          *out += '\n';
          break;
        case 't':
          *out += '\t';
          break;
        case 'r':
          *out += '\r';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'u': {
          unsigned u = 0;
          if (!Hex4(&u)) return false;
          if (u >= 0xD800 && u < 0xDC00 && Word("\\u")) {
            unsigned low = 0;
            if (!Hex4(&low)) return false;
            // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          }
          Utf8(u, out);
          break;
        }
        // Quote, backslash and slash stand for themselves.
        default:
          *out += c;
      }
    }
    // Fails when the text ran out before a closing quote.
    return Eat('"');
  }
  bool Value(Json* v, int depth) {
    // Bounds the recursion, and with it the stack: depth 200 is still read, 201 fails.
    if (depth > 200) return false;
    Skip();
    if (m_at >= m_text.size()) return false;
    const char c = m_text[m_at];
    if (c == '{') {
      ++m_at;
      v->kind = Json::Kind::kObject;
      if (Eat('}')) return true;
      do {
        std::string key;
        Skip();
        // The member is created before its value is read, so a failed parse can leave a partly
        // filled tree in the output.
        if (!String(&key) || !Eat(':') || !Value(&v->object[key], depth + 1)) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++m_at;
      v->kind = Json::Kind::kArray;
      if (Eat(']')) return true;
      do {
        v->array.emplace_back();
        // The reference from back() holds during the recursion, which grows only the element's own
        // containers.
        if (!Value(&v->array.back(), depth + 1)) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v->kind = Json::Kind::kString;
      return String(&v->string);
    }
    if (Word("true") || Word("false")) {
      v->kind = Json::Kind::kBool;
      // Both words end in 'e', so the letter before it decides: 'u' in true, 's' in false.
      v->boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
      return true;
    }
    if (Word("null")) return true;
    // strtod needs a terminated string, which a view doesn't promise, hence the copy; `end` then
    // tells how far to advance.
    const std::string rest(m_text.substr(m_at, 64));
    char* end = nullptr;
    v->number = strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    v->kind = Json::Kind::kNumber;
    m_at += static_cast<size_t>(end - rest.c_str());
    return true;
  }

  std::string_view m_text;
  size_t m_at = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  auto it = object.find(key);
  return it == object.end() ? kNull : it->second;
}

const Json& Json::operator[](size_t i) const { return i < array.size() ? array[i] : kNull; }

// Value adds to the containers it is given, so the output is cleared first to drop entries from an
// earlier parse.
bool ParseJson(std::string_view text, Json* out, std::string* error) {
  *out = Json();
  return Parser(text).Parse(out, error);
}

}  // namespace tarvel::testing
