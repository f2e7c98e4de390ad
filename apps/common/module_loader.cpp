// Loading the print module with dlopen.
#include "apps/common/module_loader.h"

#include <dlfcn.h>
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
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::filesystem::path beside =
        std::filesystem::path(self).parent_path().parent_path() / "lib" / "libtarvel.so";
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return "libtarvel.so";
}

}  // namespace tarvel
