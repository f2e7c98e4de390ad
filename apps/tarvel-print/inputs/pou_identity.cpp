// A POU's identity from its header line, read through the protected-file class.
#include "apps/tarvel-print/inputs/pou_identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"
#include "source/crypt_file.h"

namespace tarvel::print {

namespace {

// A limit in bytes; Cut drops whatever lies beyond it without a mark.
constexpr size_t kMaxPart = 80;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Cut(std::string_view s) { return std::string(s.substr(0, kMaxPart)); }

}  // namespace

std::string PouIdentity::Text() const {
  if (!known()) return {};
  std::string s = type;
  if (!name.empty()) s += " " + name;
  if (!returnType.empty()) s += " : " + returnType;
  return s;
}

// The keyword must open the line, in upper case and followed by a space. "FUNCTION Foo : INT (* x
// *)" gives type FUNCTION, name Foo and return type INT.
PouIdentity ParsePouHeader(std::string_view line) {
  static constexpr const char* kHeaders[] = {"PROGRAM ", "FUNCTION_BLOCK ", "FUNCTION "};
  PouIdentity id;
  for (const char* keyword : kHeaders) {
    const size_t n = strlen(keyword);
    if (line.substr(0, n) != keyword) continue;
    // Leaves out the keyword's trailing space, which also keeps "FUNCTION " from matching a
    // FUNCTION_BLOCK line.
    id.type = std::string(keyword, n - 1);
    std::string_view rest = line.substr(n);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    // A single '/' stays in the name; only "//" ends it.
    while (end < rest.size() && !IsBlank(rest[end]) && rest[end] != ':' && rest[end] != ';' &&
           rest[end] != '(' && rest.substr(end, 2) != "//")
      ++end;
    id.name = Cut(rest.substr(0, end));
    rest = Trim(rest.substr(end));
    if (id.type == "FUNCTION" && !rest.empty() && rest.front() == ':') {
      rest.remove_prefix(1);
      size_t stop = rest.size();
      // A marker that is absent yields npos, the largest size_t, so min ignores it and the
      // earliest marker present wins.
      for (const char* marker : {"(*", "//", ";"}) stop = std::min(stop, rest.find(marker));
      id.returnType = Cut(Trim(rest.substr(0, stop)));
    }
    return id;
  }
  return id;
}

// Returns the first header found and reads no further; a file that can't be opened or has no
// header gives an empty identity.
PouIdentity ReadPouIdentity(const std::string& path, const char* password) {
  MX_CCryptFile file;
  PouIdentity id;
  // Only regular files: a pipe or a device would be consumed or read without end here.
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
  try {
    if (!file.OpenProtected(path.c_str(), CFile::typeText, nullptr, password, FALSE)) return id;
    CString line;
    while (file.ReadString(line)) {
      // The view points into `line`, which the next read changes; the identity keeps its own
      // copies.
      id = ParsePouHeader(std::string_view(line.GetString(), line.GetLength()));
      if (id.known()) break;
    }
    file.Close();
  } catch (CException* e) {
    e->Delete();  // the print job meets the same error and names it
    // Drops even a header already found, as when Close throws.
    id = PouIdentity();
  }
  return id;
}

}  // namespace tarvel::print
