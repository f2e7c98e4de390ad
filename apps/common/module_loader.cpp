// Loading the print module with dlopen.
#include "apps/common/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace tarvel {

namespace {

template <typename Fn>
Fn Find(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

// The folder of the platform library this program was linked with, as the loader found it
// through the program's RUNPATH ("" when it is not loaded).
std::filesystem::path PlatformLibraryFolder() {
  void* handle = dlopen("libtarvelplatform.so", RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return {};
  std::filesystem::path folder;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] == '/') {
    folder = std::filesystem::path(map->l_name).parent_path();
  }
  dlclose(handle);
  return folder;
}

}  // namespace

PrintModule::~PrintModule() { Close(); }

bool PrintModule::Open(const std::string& path) {
  Close();
  m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    const char* why = dlerror();
    m_error = why ? why : ("cannot load " + path);
    return false;
  }
  Load = Find<KWPrnLoadFn>(m_handle, "KWPrnLoad");
  Release = Find<KWPrnReleaseFn>(m_handle, "KWPrnRelease");
  GetNbFolio = Find<KWPrnGetNbFolioFn>(m_handle, "KWPrnGetNbFolio");
  DrawFolio = Find<KWPrnDrawFolioFn>(m_handle, "KWPrnDrawFolio");
  if (Load == nullptr || Release == nullptr || GetNbFolio == nullptr || DrawFolio == nullptr) {
    m_error = path + ": not a print module (an entry point is missing)";
    Close();
    return false;
  }
  return true;
}

void PrintModule::Close() {
  if (m_handle != nullptr) dlclose(m_handle);
  m_handle = nullptr;
  Load = nullptr;
  Release = nullptr;
  GetNbFolio = nullptr;
  DrawFolio = nullptr;
}

std::string FindModulePath(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* env = getenv("TARVEL_MODULE"); env != nullptr && *env != '\0') return env;
  // The module lies beside the platform library, which it shares with the program: build/lib
  // in a build, lib/<multiarch>/tarvel once installed, wherever the tree was moved.
  std::error_code ec;
  if (const std::filesystem::path folder = PlatformLibraryFolder(); !folder.empty()) {
    const std::filesystem::path beside = folder / "libtarvel.so";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::filesystem::path beside =
        std::filesystem::path(self).parent_path().parent_path() / "lib" / "libtarvel.so";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return "libtarvel.so";
}

}  // namespace tarvel
