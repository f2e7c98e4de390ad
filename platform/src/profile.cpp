// INI reading for GetPrivateProfileStringA: the file is read and scanned one line at a time.
#include "platform/profile.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crt.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, const char* b) {
  return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// One line of the file, as the parser sees it.
struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // entry value, trimmed and unquoted
};

Line ParseLine(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::string_view s = Trim(raw);
  Line line;
  if (s.empty() || s.front() == ';') return line;
  if (s.front() == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return line;
    line.kind = Line::kSection;
    line.name = Trim(s.substr(1, close - 1));
    return line;
  }
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) return line;
  line.name = Trim(s.substr(0, eq));
  if (line.name.empty()) return line;
  std::string_view v = Trim(s.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  line.kind = Line::kEntry;
  line.value = v;
  return line;
}

// Calls `visit(line, inSection)` for every line of the file `path` until it returns false;
// `inSection` tells whether the line lies in a section named `section` (always false before
// the first section header). Only a regular file is read, and opening it never blocks: a
// FIFO, a device or a folder reads as no file (a FIFO without a writer would hang the
// caller, a device such as /dev/zero never ends). One line is held at a time, so a large
// file costs its longest line in memory, not its size. False when there is no such file or
// it cannot be read.
template <typename Visit>
bool ForEachLine(const char* path, const char* section, Visit visit) {
  if (path == nullptr) return false;
  FILE* f = tarvel::OpenRegularFileForReading(path);
  if (f == nullptr) return false;
  bool inSection = false;
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&buffer, &capacity, f)) >= 0) {
    std::string_view raw(buffer, static_cast<size_t>(n));
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    Line line = ParseLine(raw);
    if (line.kind == Line::kSection) inSection = section != nullptr && SameName(line.name, section);
    if (!visit(line, inSection)) break;
  }
  // getline ends with -1 at the end of the file, on a read error and when out of memory.
  const bool ok = n >= 0 || (feof(f) && !ferror(f));
  free(buffer);
  fclose(f);
  return ok;
}

DWORD CopyValue(std::string_view v, LPSTR out, DWORD nSize) {
  size_t n = v.size() < nSize - 1 ? v.size() : nSize - 1;
  memcpy(out, v.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD nSize) {
  std::string list;
  for (const std::string& n : names) {
    list.append(n);
    list.push_back('\0');
  }
  if (list.size() + 1 <= nSize) {
    memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (nSize < 2) {
    out[0] = '\0';
    return 0;
  }
  memcpy(out, list.data(), nSize - 2);
  out[nSize - 2] = '\0';
  out[nSize - 1] = '\0';
  return nSize - 2;
}

void AddOnce(std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return;
  names.emplace_back(name);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;

  if (lpAppName == nullptr || lpKeyName == nullptr) {
    std::vector<std::string> names;
    const bool haveFile = ForEachLine(lpFileName, lpAppName, [&](const Line& line, bool inSection) {
      if (lpAppName == nullptr && line.kind == Line::kSection) AddOnce(names, line.name);
      if (lpAppName != nullptr && inSection && line.kind == Line::kEntry) AddOnce(names, line.name);
      return true;
    });
    if (!haveFile) names.clear();
    return CopyList(names, lpReturnedString, nSize);
  }

  bool found = false;
  std::string value;
  const bool haveFile = ForEachLine(lpFileName, lpAppName, [&](const Line& line, bool inSection) {
    if (inSection && line.kind == Line::kEntry && SameName(line.name, lpKeyName)) {
      found = true;
      value = line.value;
      return false;
    }
    return true;
  });
  if (haveFile && found) return CopyValue(value, lpReturnedString, nSize);
  std::string_view def = lpDefault ? lpDefault : "";
  while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
  return CopyValue(def, lpReturnedString, nSize);
}
