// LoadLibraryA and its companions on dlopen, with a search limited to known folders.
#include "platform/library.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool EndsWithIgnoringCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         strncasecmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}

std::string FileNameOf(std::string_view name) {
  if (EndsWithIgnoringCase(name, ".dll")) name.remove_suffix(4);
  if (name.size() >= 3 && name.substr(name.size() - 3) == ".so") return std::string(name);
  return "lib" + std::string(name) + ".so";
}

// The folder that holds the platform library (this code), without a trailing '/'.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HMODULE OpenPath(const std::string& path) {
  return static_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

// dlopen of a path that names no file would fail anyway; the check keeps a missing file in
// one folder from being mistaken for a broken library and spares dlerror's allocation.
HMODULE OpenIn(std::string_view folder, const std::string& file) {
  if (folder.empty()) return nullptr;
  std::string path = std::string(folder) + "/" + file;
  if (access(path.c_str(), F_OK) != 0) return nullptr;
  return OpenPath(path);
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr || *lpLibFileName == '\0') return nullptr;
  std::string_view name = lpLibFileName;
  if (name.find('/') != std::string_view::npos) return OpenPath(std::string(name));
  const std::string file = FileNameOf(name);
  const char* list = getenv("TARVEL_LIBRARY_PATH");
  if (list == nullptr || *list == '\0') return OpenIn(OwnFolder(), file);
  std::string_view folders = list;
  while (!folders.empty()) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    if (HMODULE h = OpenIn(folder, file)) return h;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (hLibModule == nullptr) return FALSE;
  return dlclose(hLibModule) == 0 ? TRUE : FALSE;
}
