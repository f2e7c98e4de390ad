// Folders and lists as tarvel-print's input: the walk below a folder and the list reader.
#include "apps/tarvel-print/inputs/folder_walk.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tarvel::print {

namespace {

// Turns folder arguments into an ordered list of sources and reads lists of paths.
// SourceWalker::Add takes a file as it stands and hands a folder to Walk, which reads one folder,
// sorts its names with CompareNatural and then goes through them, calling itself for subfolders.
// SourceFilter decides on the path below the folder argument, not on the full path. The sources,
// the problems and the map of walked folders belong to the walker and grow over its Add calls, so
// a folder reached through a second argument is reported instead of listed twice.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view NameOf(std::string_view relative) {
  size_t slash = relative.find_last_of('/');
  return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

bool Matches(const std::string& pattern, std::string_view relative) {
  const bool withSlash = pattern.find('/') != std::string::npos;
  const std::string subject(withSlash ? relative : NameOf(relative));
  return fnmatch(pattern.c_str(), subject.c_str(), withSlash ? FNM_PATHNAME : 0) == 0;
}

// Folds the letters of `s` alone, so `suffix` must be given in lower case.
bool EndsWithFolded(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (Fold(s[s.size() - suffix.size() + i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// Walks both names in step, taking a run of digits as one unit where both have one. "FB2" against
// "FB10": after "FB" the runs have 1 and 2 digits, so FB2 is smaller.
int CompareNatural(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  int zeros = 0;  // leading zeros of a's numbers minus b's, for names equal in value
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ia = i, jb = j;
      while (ia < a.size() && a[ia] == '0') ++ia;
      while (jb < b.size() && b[jb] == '0') ++jb;
      size_t ea = ia, eb = jb;
      while (ea < a.size() && IsDigit(a[ea])) ++ea;
      while (eb < b.size() && IsDigit(b[eb])) ++eb;
      // Without leading zeros, the longer number is the larger; equal lengths compare
      // digit by digit. No conversion, so numbers of any length work.
      if (ea - ia != eb - jb) return ea - ia < eb - jb ? -1 : 1;
      if (int c = a.substr(ia, ea - ia).compare(b.substr(jb, eb - jb)); c != 0)
        return c < 0 ? -1 : 1;
      // Keeps the first difference in leading zeros as a tie-break for later. "FB007" against
      // "FB7" gives 2 - 0 = 2, so FB7 comes first, unless a later part of the names already
      // decides.
      if (zeros == 0) zeros = static_cast<int>(ia - i) - static_cast<int>(jb - j);
      i = ea;
      j = eb;
      continue;
    }
    const char ca = Fold(a[i]), cb = Fold(b[j]);
    // Compared as unsigned, so bytes of 128 and more sort after ASCII whether or not char is
    // signed.
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  // One name is the beginning of the other as far as compared; the one with something left is the
  // larger.
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros < 0 ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SourceFilter::Takes(std::string_view relative) const {
  bool taken = false;
  if (include.empty()) {
    taken = EndsWithFolded(relative, ".st") || EndsWithFolded(relative, ".stf") ||
            EndsWithFolded(relative, ".xml");
  } else {
    for (const std::string& p : include) taken = taken || Matches(p, relative);
  }
  return taken && !Excludes(relative);
}

bool SourceFilter::Excludes(std::string_view relative) const {
  for (const std::string& p : exclude) {
    if (Matches(p, relative)) return true;
  }
  return false;
}

bool SourceWalker::HasErrors() const {
  return std::any_of(m_problems.begin(), m_problems.end(),
                     [](const WalkProblem& p) { return p.error; });
}

void SourceWalker::Problem(const std::string& path, std::string why, bool error) {
  m_problems.push_back({path, std::move(why), error});
}

void SourceWalker::Add(const std::string& argument) {
  struct stat st {};
  if (argument.empty() || stat(argument.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    m_sources.push_back({argument, {}});
    return;
  }
  std::string folder = argument;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<std::string> folders = {folder};
  std::vector<std::pair<FolderId, std::string>> chain;
  Walk(folder, "", &folders, &chain);
}

void SourceWalker::Walk(const std::string& path, const std::string& relative,
                        std::vector<std::string>* folders,
                        std::vector<std::pair<FolderId, std::string>>* chain) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    Problem(path, strerror(errno), true);
    return;
  }
  const FolderId id{static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino)};
  // The ancestors are searched before m_walked, which holds them too; the other way round a link
  // loop would be reported as a folder printed twice.
  for (const auto& [ancestor, ancestorPath] : *chain) {
    if (ancestor == id) {
      Problem(path, "symbolic link loop back to " + ancestorPath + ": not followed", false);
      return;
    }
  }
  if (auto it = m_walked.find(id); it != m_walked.end()) {
    Problem(path, "the same folder as " + it->second + ": printed once", false);
    return;
  }
  // Entered before the folder is opened, so an unreadable folder reached again through a link does
  // not raise the same error twice.
  m_walked.emplace(id, path);

  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    Problem(path, std::string("cannot read the folder: ") + strerror(errno), true);
    return;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and errno alone tells them apart. It is
  // cleared before each call because adding a name may have changed it.
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);  // hidden, "." and ".."
    errno = 0;
  }
  const int readError = errno;
  // Closed before any subfolder is entered, so a deep tree does not hold one open directory per
  // level. The error was saved first, as closedir may change errno.
  closedir(dir);
  if (readError != 0) {
    // What was read is kept: the folder's other sources still print.
    Problem(path, std::string("cannot read the whole folder: ") + strerror(readError), true);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNatural(a, b) < 0; });

  chain->push_back({id, path});
  for (const std::string& name : names) {
    const std::string full = path == "/" ? "/" + name : path + "/" + name;
    const std::string below = relative.empty() ? name : relative + "/" + name;
    struct stat entry {};
    if (stat(full.c_str(), &entry) != 0) {
      const int why = errno;
      struct stat link {};
      if (why == ENAMETOOLONG) {
        // Whatever it is, a folder or a source, nothing below this path can be opened.
        Problem(full,
                "the path is longer than the system's limit of " + std::to_string(PATH_MAX) +
                    " bytes: what lies below it is not printed",
                true);
        continue;
      }
      // A broken link or a vanished entry matters only where a source would have been.
      if (m_filter.Takes(below)) {
        const bool broken = lstat(full.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        Problem(full, broken ? "broken symbolic link" : strerror(why), true);
      }
      continue;
    }
    if (S_ISDIR(entry.st_mode)) {
      if (m_filter.Excludes(below)) continue;
      // Paired with the pop after the call, so that `folders` again names the current folder when
      // the next source copies it.
      folders->push_back(name);
      Walk(full, below, folders, chain);
      folders->pop_back();
    } else if (m_filter.Takes(below)) {
      if (S_ISREG(entry.st_mode)) {
        m_sources.push_back({full, *folders});
      } else {
        Problem(full, "not a regular file: skipped", false);
      }
    }
  }
  chain->pop_back();
}

bool ReadPathList(FILE* in, bool nulSeparated, std::vector<std::string>* paths,
                  std::string* error) {
  const int separator = nulSeparated ? '\0' : '\n';
  std::string entry;
  auto finish = [&] {
    if (!nulSeparated && !entry.empty() && entry.back() == '\r') entry.pop_back();
    if (!entry.empty()) paths->push_back(entry);
    entry.clear();
  };
  // `c` is an int so that a byte of 0xFF stays distinct from EOF.
  for (int c; (c = getc(in)) != EOF;) {
    if (c == separator) {
      finish();
    } else {
      entry += static_cast<char>(c);
    }
  }
  if (ferror(in)) {
    *error = strerror(errno);
    // The entries finished before the error stay in `*paths`; the one being read is dropped.
    return false;
  }
  // The last entry may lack its separator; after a closing separator `entry` is empty and nothing
  // is added.
  finish();
  return true;
}

}  // namespace tarvel::print
