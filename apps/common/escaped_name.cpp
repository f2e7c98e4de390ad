// Escaping the control characters of file names for messages.
#include "apps/common/escaped_name.h"

#include <cstdarg>

namespace tarvel {

namespace {

void AppendOctal(unsigned char c, std::string* out) {
  const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                         static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
  out->append(digits, sizeof digits);
}

// Whether the byte at `i` begins a UTF-8 character of `length` bytes (its continuation bytes
// all there); a C1 control's lead 0xC2 is judged by the caller.
size_t Utf8Length(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4 || i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string EscapedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      const size_t length = Utf8Length(name, i);
      const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
      if (length > 0 && !c1) {
        out.append(name.substr(i, length));
        i += length;
        continue;
      }
      if (c1) {
        AppendOctal(c, &out);
        AppendOctal(static_cast<unsigned char>(name[i + 1]), &out);
        i += 2;
        continue;
      }
      // A byte of another encoding (a 1252 name, say): only the C1 range acts on a terminal.
      if (c < 0xA0) {
        AppendOctal(c, &out);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendOctal(c, &out);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  return out;
}

void PrintEscaped(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  const bool lineEnd = !text.empty() && text.back() == '\n';
  if (lineEnd) text.pop_back();
  std::string shown = EscapedName(text);
  if (lineEnd) shown.push_back('\n');
  fwrite(shown.data(), 1, shown.size(), stream);
}

}  // namespace tarvel
