// fontconfig's answers kept between runs (font_answers.h), and fontconfig's set-up.
#include "cairo/font_answers.h"

#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace tarvel::dev::cairo_impl {

namespace {

constexpr std::string_view kHeader = "tarvel font answers 1";
constexpr size_t kMaxFileSize = 1 << 20;
// What locates the configuration and the fonts, and the locale, which orders fontconfig's
// matches by language.
constexpr const char* kEnvironment[] = {"FONTCONFIG_FILE",
                                        "FONTCONFIG_PATH",
                                        "FONTCONFIG_SYSROOT",
                                        "FC_LANG",
                                        "LC_ALL",
                                        "LC_CTYPE",
                                        "LANG",
                                        "HOME",
                                        "XDG_CONFIG_HOME",
                                        "XDG_DATA_HOME",
                                        "XDG_CACHE_HOME"};

std::once_flag g_fontConfigOnce;
// When fontconfig began to read its configuration (nanoseconds of the real-time clock).
long long g_loadStart = 0;
// File times come from a clock that lags the real one by up to a tick: a path changed this
// long before the load began may have been changed while it read.
constexpr long long kRacyNs = 50'000'000;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// A path's state as the cache records it: "missing", or device, inode, size, modification
// and change times (nanoseconds). `*changed`, when given, gets the change time.
std::string StateOf(const std::string& path, long long* changed = nullptr) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "missing";
  if (changed != nullptr) *changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  char text[160];
  std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return text;
}

// The first lines of the file for this process: what the answers hold for whatever the
// folders and files are.
std::vector<std::string> ProcessLines() {
  std::vector<std::string> lines;
  lines.push_back(std::string("program ") + program_invocation_short_name);
  lines.push_back("fontconfig " + std::to_string(FcGetVersion()));
  for (const char* name : kEnvironment) {
    const char* v = std::getenv(name);
    lines.push_back(v != nullptr ? std::string("env ") + name + "=" + v
                                 : std::string("unset ") + name);
  }
  return lines;
}

std::string CacheFile() {
  if (!Environment("TARVEL_NO_FONT_CACHE").empty()) return "";
  std::string base = Environment("XDG_CACHE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return "";
    base = home + "/.cache";
  }
  return base + "/tarvel/font-answers";
}

struct Entry {
  std::string family;
  int weight = 0;
  int slant = 0;
  FontAnswer answer;
  bool cached = false;  // read from the file
};

// Splits at tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

bool ToInt(std::string_view text, int* value) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const std::string s(text);
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

class Answers {
 public:
  bool Find(const std::string& family, int weight, int slant, FontAnswer* answer, bool* fromCache) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_read) {
      m_read = true;
      Read();
    }
    for (const Entry& e : m_entries) {
      if (e.family == family && e.weight == weight && e.slant == slant) {
        *answer = e.answer;
        *fromCache = e.cached;
        return true;
      }
    }
    *fromCache = false;
    FcPattern* match = MatchFamily(family, weight, slant);
    if (match == nullptr) return false;
    FontAnswer a;
    a.weight = FC_WEIGHT_REGULAR;
    FcChar8* file = nullptr;
    FcBool embolden = FcFalse;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &a.index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &a.weight);
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    a.embolden = embolden != FcFalse;
    a.familyAsked = OfFamily(match, family, &a.foundFamily);
    a.path = file ? reinterpret_cast<const char*>(file) : "";
    FcPatternDestroy(match);
    m_entries.push_back({family, weight, slant, a, false});
    m_dirty = m_dirty || !a.path.empty();
    *answer = a;
    return true;
  }

  void Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read = true;
    std::erase_if(m_entries, [](const Entry& e) { return e.cached; });
    m_paths.clear();  // made again from fontconfig's configuration
    m_dirty = true;
  }

  void Save() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dirty) return;
    m_dirty = false;
    const std::string file = CacheFile();
    if (file.empty()) return;
    if (m_paths.empty() && !Record()) return;
    // Each record is a line, its fields apart by tabs: what holds a line break (or, in an
    // answer, a tab) is left out, and the file is not written when the lines that say what
    // the answers hold for cannot be.
    auto plain = [](std::string_view s, bool tabs) {
      return s.find('\n') == std::string_view::npos &&
             (tabs || s.find('\t') == std::string_view::npos);
    };
    std::string text(kHeader);
    text += '\n';
    for (const std::string& line : ProcessLines()) {
      if (!plain(line, true)) return;
      text += line + '\n';
    }
    for (const auto& [path, state] : m_paths) {
      if (!plain(path, true)) return;
      text += "path " + state + '\t' + path + '\n';
    }
    for (const Entry& e : m_entries) {
      const FontAnswer& a = e.answer;
      if (a.path.empty() || !plain(e.family, false) || !plain(a.path, false) ||
          !plain(a.foundFamily, false))
        continue;
      text += "answer\t" + e.family + '\t' + std::to_string(e.weight) + '\t' +
              std::to_string(e.slant) + '\t' + a.path + '\t' + std::to_string(a.index) + '\t' +
              std::to_string(a.weight) + '\t' + (a.embolden ? "1" : "0") + '\t' +
              (a.familyAsked ? "1" : "0") + '\t' + a.foundFamily + '\n';
    }
    Write(file, text);
  }

 private:
  // Takes the file's answers when everything they depend on is as it records.
  void Read() {
    const std::string file = CacheFile();
    if (file.empty()) return;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return;
    std::string text;
    struct stat st {};
    const bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                        static_cast<size_t>(st.st_size) <= kMaxFileSize;
    if (usable) {
      text.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      text.resize(got);
    }
    close(fd);
    if (!usable || text.empty() || text.back() != '\n') return;

    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
    const std::vector<std::string> process = ProcessLines();
    if (lines.size() < 1 + process.size() || lines[0] != kHeader) return;
    for (size_t i = 0; i < process.size(); ++i)
      if (lines[1 + i] != process[i]) return;
    std::vector<std::pair<std::string, std::string>> paths;
    std::vector<Entry> entries;
    for (size_t i = 1 + process.size(); i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (line.starts_with("path ")) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || !entries.empty()) return;
        const std::string state(line.substr(5, tab - 5)), path(line.substr(tab + 1));
        if (path.empty() || StateOf(path) != state) return;  // changed since: not to be trusted
        paths.emplace_back(path, state);
        continue;
      }
      const std::vector<std::string_view> f = Fields(line);
      Entry e;
      e.cached = true;
      int embolden = 0, asked = 0;
      if (f.size() != 10 || f[0] != "answer" || f[1].empty() || !ToInt(f[2], &e.weight) ||
          !ToInt(f[3], &e.slant) || f[4].empty() || f[4][0] != '/' ||
          !ToInt(f[5], &e.answer.index) || !ToInt(f[6], &e.answer.weight) ||
          !ToInt(f[7], &embolden) || !ToInt(f[8], &asked))
        return;
      e.family = f[1];
      e.answer.path = f[4];
      e.answer.embolden = embolden != 0;
      e.answer.familyAsked = asked != 0;
      e.answer.foundFamily = f[9];
      entries.push_back(std::move(e));
    }
    if (paths.empty()) return;
    m_paths = std::move(paths);
    m_entries = std::move(entries);
  }

  // The paths the answers depend on, from fontconfig's configuration (loaded); false, and
  // none, when one of them changed while fontconfig read them or since: the answers may be
  // of the configuration before, so they are not kept (a later run keeps its own).
  bool Record() {
    LoadFontConfig();
    std::set<std::string> seen;
    bool racy = false;
    auto add = [&](const std::string& path) {
      if (path.empty() || path[0] != '/' || !seen.insert(path).second) return;
      long long changed = 0;
      m_paths.emplace_back(path, StateOf(path, &changed));
      racy = racy || changed >= g_loadStart - kRacyNs;
    };
    auto addList = [&](FcStrList* list) {
      if (list == nullptr) return;
      while (FcChar8* s = FcStrListNext(list)) add(reinterpret_cast<const char*>(s));
      FcStrListDone(list);
    };
    addList(FcConfigGetConfigFiles(nullptr));
    addList(FcConfigGetConfigDirs(nullptr));
    addList(FcConfigGetFontDirs(nullptr));
    if (FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
          const std::string path = reinterpret_cast<const char*>(file);
          add(path.substr(0, path.find_last_of('/')));
        }
      }
    }
    // The user's own places, read or not: one made later changes the answers.
    const std::string home = Environment("HOME");
    std::string config = Environment("XDG_CONFIG_HOME"), data = Environment("XDG_DATA_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (data.empty() && !home.empty()) data = home + "/.local/share";
    if (!config.empty()) {
      add(config + "/fontconfig");
      add(config + "/fontconfig/fonts.conf");
      add(config + "/fontconfig/conf.d");
    }
    if (!data.empty()) add(data + "/fonts");
    if (!home.empty()) {
      add(home + "/.fonts.conf");
      add(home + "/.fonts.conf.d");
      add(home + "/.fonts");
    }
    add("/etc/fonts/local.conf");
    add(Environment("FONTCONFIG_FILE"));
    if (racy) m_paths.clear();
    return !racy;
  }

  // Replaces the file at once (a reader sees the old or the new one); any failure leaves it.
  static void Write(const std::string& file, const std::string& text) {
    const std::string folder = file.substr(0, file.find_last_of('/'));
    const std::string base = folder.substr(0, folder.find_last_of('/'));
    mkdir(base.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string temp = file + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    size_t put = 0;
    while (put < text.size()) {
      const ssize_t n = write(fd, text.data() + put, text.size() - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      put += static_cast<size_t>(n);
    }
    const bool written = put == text.size();
    if (close(fd) != 0 || !written || rename(temp.c_str(), file.c_str()) != 0) unlink(temp.c_str());
  }

  std::mutex m_mutex;
  bool m_read = false;
  bool m_dirty = false;
  // The paths that the answers depend on and their states; empty: not known (not read, or
  // the file's answers were dropped).
  std::vector<std::pair<std::string, std::string>> m_paths;
  std::vector<Entry> m_entries;
};

Answers& TheAnswers() {
  static Answers answers;
  return answers;
}

}  // namespace

// Loads fontconfig's configuration and font list as FcInit does, but without FcInit's extra
// pass over every file of the configuration templates folder (conf.avail), which only
// gathers the rules' descriptions for listing tools and changes no match: that pass doubled
// the files parsed and cost 1-2 ms of every run. Where the configuration cannot be loaded
// this way, FcInit does it with its own fallbacks.
void LoadFontConfig() {
  std::call_once(g_fontConfigOnce, [] {
    g_loadStart = NowNs();
    FcConfig* config = FcConfigCreate();
    bool loaded = config != nullptr && FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (loaded) {
      // FcInit adds a cache folder of its own to a configuration that names none.
      FcStrList* cacheDirs = FcConfigGetCacheDirs(config);
      loaded = cacheDirs != nullptr && FcStrListNext(cacheDirs) != nullptr;
      if (cacheDirs != nullptr) FcStrListDone(cacheDirs);
    }
    loaded = loaded && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    if (config != nullptr) FcConfigDestroy(config);  // the current one holds its own reference
    if (!loaded) FcInit();
  });
}

FcPattern* MatchFamily(const std::string& family, int weight, int slant) {
  LoadFontConfig();
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);  // metrics come from outline tables
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

bool OfFamily(FcPattern* match, const std::string& family, std::string* first) {
  bool of = false;
  FcChar8* found = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
    if (i == 0 && first != nullptr) *first = reinterpret_cast<const char*>(found);
    of = of || FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
  }
  return of;
}

bool FindFontAnswer(const std::string& family, int weight, int slant, FontAnswer* answer,
                    bool* fromCache) {
  return TheAnswers().Find(family, weight, slant, answer, fromCache);
}

void DropCachedFontAnswers() { TheAnswers().Drop(); }

void SaveFontAnswers() { TheAnswers().Save(); }

}  // namespace tarvel::dev::cairo_impl
