// The arguments of a run expanded into its sources, and the document's title.
#include "apps/tarvel-print/inputs/arguments.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "apps/common/escaped_name.h"

namespace tarvel::print {

namespace {

// Taken by value because the closing slashes are cut off first: "plans/unit//" becomes
// "plans/unit" and gives "unit". A path without a slash comes back whole.
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// examined counts as none.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SOURCE_DATE_EPOCH as a time, or -1 when it is not set (or not a count of seconds).
long long SourceDateEpoch() {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return -1;
  char* end = nullptr;
  const long long seconds = strtoll(epoch, &end, 10);
  // The parse has to reach the end of the value: "1700000000" is taken, while "12x" stops at the x
  // and counts as not set, as a negative number does.
  return *end == '\0' && seconds >= 0 ? seconds : -1;
}

std::string Formatted(time_t t, bool utc, const char* format) {
  tm parts{};
  if ((utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)) == nullptr) return {};
  char text[32];
  strftime(text, sizeof text, format, &parts);
  return text;
}

std::string Day(time_t t, bool utc) { return Formatted(t, utc, "%Y-%m-%d"); }

}  // namespace

std::string PrintDate() {
  const long long epoch = SourceDateEpoch();
  return epoch >= 0 ? Day(static_cast<time_t>(epoch), true) : Day(time(nullptr), false);
}

std::string FileModificationTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  const long long epoch = SourceDateEpoch();
  // The earlier of the two times wins: with an epoch of 1500, a file changed at 2000 is given 1500
  // and one changed at 1000 keeps 1000.
  const time_t t = epoch >= 0 ? static_cast<time_t>(std::min<long long>(st.st_mtime, epoch))
                              : st.st_mtime;
  // The Z in the format is literal text that says UTC, so the conversion has to be in UTC whether
  // or not the epoch is set.
  return Formatted(t, true, "D:%Y%m%d%H%M%SZ");
}

std::string PrintTime() {
  const long long epoch = SourceDateEpoch();
  return epoch >= 0 ? Formatted(static_cast<time_t>(epoch), true, "%H:%M UTC")
                    : Formatted(time(nullptr), false, "%H:%M");
}

std::string FileDate(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return PrintDate();
  const long long epoch = SourceDateEpoch();
  if (epoch >= 0) return Day(static_cast<time_t>(std::min<long long>(st.st_mtime, epoch)), true);
  // Local time here, unlike FileModificationTime, so around midnight the two can name different
  // days for one file.
  return Day(st.st_mtime, false);
}

std::string DefaultTitle(const std::string& folder, const std::string& output) {
  if (!folder.empty()) {
    std::string name = BaseName(folder);
    if (name == "." || name == ".." || name == "/") {
      char real[PATH_MAX];
      // The whole folder path is resolved, not its last part, since "plans/.." depends on what
      // precedes the dots. When that fails, the title stays "." or "..".
      if (realpath(folder.c_str(), real) != nullptr) name = BaseName(real);
    }
    return name;
  }
  std::string name = BaseName(output);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes: "a.tar.pdf" gives "a.tar". A name whose only dot comes first,
  // such as ".pdf", is kept whole, as cutting it would leave nothing.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool GatherInputs(const Options& o, RunInputs* inputs, std::string* error) {
  std::vector<std::string> arguments = o.files;
  if (!o.filesFrom.empty()) {
    const bool fromStdin = o.filesFrom == "-";
    FILE* list = fromStdin ? stdin : fopen(o.filesFrom.c_str(), "rb");
    if (list == nullptr) {
      *error = o.filesFrom + ": " + strerror(errno);
      return false;
    }
    std::string why;
    const bool read = ReadPathList(list, o.nulSeparated, &arguments, &why);
    // Closed before the result is looked at, so that both outcomes release the list; standard
    // input was not opened here and stays open.
    if (!fromStdin) fclose(list);
    if (!read) {
      *error = (fromStdin ? std::string("standard input") : o.filesFrom) + ": " + why;
      return false;
    }
  }
  SourceWalker walker(SourceFilter{o.include, o.exclude});
  std::string folder;
  int folders = 0;
  for (const std::string& a : arguments) {
    if (IsFolder(a)) {
      ++folders;
      folder = a;
    }
    walker.Add(a);
  }
  // What the walk reports does not end the run: the function still returns true, and `problems`
  // carries the errors to the caller.
  for (const WalkProblem& p : walker.problems()) {
    PrintEscaped(stderr, "tarvel-print: %s: %s\n", p.path.c_str(), p.why.c_str());
  }
  inputs->sources = walker.sources();
  inputs->problems = walker.HasErrors();
  inputs->titleGiven = !o.title.empty();
  // A folder names the document only when it is the sole argument, paths from the list included:
  // "plans" alone gives "plans", but "plans extra.st" falls back to the output's name. On standard
  // output that is "listing".
  inputs->title = !o.title.empty()
                      ? o.title
                      : DefaultTitle(folders == 1 && arguments.size() == 1 ? folder : "",
                                     o.ToStdout() ? "listing.pdf" : o.output);
  return true;
}

}  // namespace tarvel::print
