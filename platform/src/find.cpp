// _findfirst and its companions on stat and readdir, and the case-insensitive name lookup.
#include "platform/find.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/mbcs.h"

namespace {

// The entries of one search, handed out in order.
struct Search {
  // FromHandle accepts a handle only while this field holds kMagic, and _findclose zeroes it
  // before freeing the search.
  uint32_t magic = kMagic;
  std::vector<_finddata_t> entries;
  // Index of the entry that the following _findnext hands out; equal to entries.size() once the
  // search is used up.
  size_t next = 0;
  static constexpr uint32_t kMagic = 0x46494E44;  // "FIND"
};

// Bytes outside 'A' to 'Z' come back unchanged, so accented letters keep their case. Callers use
// it for one-byte characters only.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the character at `p` in a NUL-terminated text.
size_t CharLen(const char* p) {
  // CharLength reads no further than the character goes, so it stops at the NUL.
  return static_cast<size_t>(tarvel::CharLength(tarvel::CurrentCharRule(), p, 4));
}

// '*' and '?' against `name`, ASCII letters without regard to case, one character per '?'.
bool Matches(const char* pat, const char* name) {
  while (*pat != '\0') {
    if (*pat == '*') {
      while (*pat == '*') ++pat;
      if (*pat == '\0') return true;
      // The rest of the pattern is tried at each character start, never inside a multi-byte
      // character. For "*.txt" and "a.txt" the try at "a.txt" fails and the one at ".txt"
      // succeeds. The empty end of the name needs no try, because what is left of the pattern
      // still asks for at least one character.
      for (const char* n = name; *n != '\0'; n += CharLen(n))
        if (Matches(pat, n)) return true;
      return false;
    }
    if (*name == '\0') return false;
    size_t nl = CharLen(name);
    if (*pat == '?') {
      ++pat;
    } else {
      size_t pl = CharLen(pat);
      // A multi-byte character must match byte for byte; case is folded only when both characters
      // are one byte long.
      if (pl != nl) return false;
      if (nl > 1 ? memcmp(pat, name, nl) != 0 : FoldAscii(*pat) != FoldAscii(*name)) return false;
      pat += pl;
    }
    name += nl;
  }
  // The pattern is used up, so the name must be too: "ab" does not match "abc".
  return *name == '\0';
}

// With "*.*" the name "readme" fails the first attempt, then matches as "readme.". A name that
// already has a dot gets no second attempt.
bool MatchesWindowsPattern(const std::string& pat, const char* name) {
  if (Matches(pat.c_str(), name)) return true;
  // "name.*" matches "name": Windows matches as if a dot ended a name without one.
  if (pat.size() >= 2 && pat.compare(pat.size() - 2, 2, ".*") == 0 && strchr(name, '.') == nullptr)
    return Matches(pat.c_str(), (std::string(name) + ".").c_str());
  return false;
}

// Returns false for an entry to be left out of the search. stat follows symbolic links, so a link
// whose target is gone is left out.
bool Fill(const std::string& path, const char* name, _finddata_t* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  size_t n = strlen(name);
  // The name has to fit together with its NUL; a longer one is dropped rather than cut, since a
  // cut name would open nothing or another file.
  if (n >= sizeof out->name) return false;
  memset(out, 0, sizeof *out);
  out->attrib = S_ISDIR(st.st_mode) ? _A_SUBDIR : _A_NORMAL;
  if (access(path.c_str(), W_OK) != 0) out->attrib |= _A_RDONLY;
  out->time_create = st.st_ctime;
  out->time_access = st.st_atime;
  out->time_write = st.st_mtime;
  out->size = static_cast<uint32_t>(st.st_size);
  memcpy(out->name, name, n + 1);
  return true;
}

// -1 is what a failed _findfirst returns, so it is refused before anything is read through the
// handle.
Search* FromHandle(intptr_t handle) {
  if (handle == -1 || handle == 0) return nullptr;
  Search* s = reinterpret_cast<Search*>(handle);
  return s->magic == Search::kMagic ? s : nullptr;
}

// The names of `folder` ("" for the current one), in byte order.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = readdir(dir)) names->push_back(e->d_name);
  closedir(dir);
  // readdir promises no order; sorting makes searches repeatable and decides which name
  // ResolveNameCase finds first.
  std::sort(names->begin(), names->end());
  return true;
}

}  // namespace

// The whole search runs here and its results are stored, so files created or deleted afterwards do
// not change what _findnext returns. A successful handle must go to _findclose, which frees the
// list.
intptr_t _findfirst(const char* filespec, _finddata_t* fileinfo) {
  if (filespec == nullptr || fileinfo == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const std::string spec = filespec;
  if (spec.empty() || spec.back() == '/' || spec.back() == '\\') {
    errno = ENOENT;
    return -1;
  }
  const size_t slash = spec.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : spec.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? spec : spec.substr(slash + 1);

  Search* search = new (std::nothrow) Search;
  if (search == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  _finddata_t entry;
  // Without wildcards one stat of the path is enough, and the file system decides about case.
  // Wildcards in the folder part are not expanded and end as a search without entries.
  if (pattern.find_first_of("*?") == std::string::npos) {
    if (Fill(spec, pattern.c_str(), &entry)) search->entries.push_back(entry);
  } else if (folder.find_first_of("*?") == std::string::npos) {
    std::vector<std::string> names;
    if (ListFolder(folder, &names)) {
      for (const std::string& name : names)
        if (MatchesWindowsPattern(pattern, name.c_str()) &&
            Fill(folder + name, name.c_str(), &entry))
          search->entries.push_back(entry);
    }
  }
  // A missing folder and a pattern without matches both end here. The caller gets no handle to
  // close, so the search is freed at once.
  if (search->entries.empty()) {
    delete search;
    errno = ENOENT;
    return -1;
  }
  *fileinfo = search->entries[0];
  search->next = 1;
  return reinterpret_cast<intptr_t>(search);
}

int _findnext(intptr_t handle, _finddata_t* fileinfo) {
  Search* search = FromHandle(handle);
  if (search == nullptr || fileinfo == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // ENOENT marks the normal end of the list; `fileinfo` then keeps its previous contents.
  if (search->next >= search->entries.size()) {
    errno = ENOENT;
    return -1;
  }
  *fileinfo = search->entries[search->next++];
  return 0;
}

int _findclose(intptr_t handle) {
  Search* search = FromHandle(handle);
  if (search == nullptr) {
    errno = EINVAL;
    return -1;
  }
  search->magic = 0;
  delete search;
  return 0;
}

namespace tarvel {

// Two null pointers count as the same name, a null and a text as different.
bool SameNameIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != '\0' && *b != '\0') {
    size_t la = CharLen(a), lb = CharLen(b);
    if (la != lb) return false;
    if (la > 1 ? memcmp(a, b, la) != 0 : FoldAscii(*a) != FoldAscii(*b)) return false;
    a += la;
    b += lb;
  }
  // At least one text has ended here; they are equal only if both have.
  return *a == *b;
}

// Corrects the case of the last path component only; the folder part must already be spelled as on
// disk. When nothing fits, the path comes back unchanged, so the caller's open reports the error.
CString ResolveNameCase(const char* pszPath) {
  if (pszPath == nullptr) return CString();
  const std::string path = pszPath;
  struct stat st;
  // lstat, not stat: a link with a missing target still exists under its exact name and needs no
  // lookup.
  if (lstat(path.c_str(), &st) == 0) return pszPath;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return pszPath;
  std::vector<std::string> names;
  if (!ListFolder(folder, &names)) return pszPath;
  // With both "README" and "readme" present, a request for "ReadMe" gets "README", which sorts
  // first in byte order.
  for (const std::string& candidate : names)
    if (SameNameIgnoringCase(candidate.c_str(), name.c_str())) return (folder + candidate).c_str();
  return pszPath;
}

}  // namespace tarvel
