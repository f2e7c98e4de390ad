// Loads the module under test with dlopen.
#include "module_host.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tarvel::testing {

// Binds the module at run time and requires only Load and Release, so GetNbFolio and DrawFolio can
// be null and need a check before use.
ModuleHost::ModuleHost() {
  m_handle = dlopen(TARVEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) throw std::runtime_error(dlerror());
  Load = reinterpret_cast<KWPrnLoadFn>(dlsym(m_handle, "KWPrnLoad"));
  Release = reinterpret_cast<KWPrnReleaseFn>(dlsym(m_handle, "KWPrnRelease"));
  GetNbFolio = reinterpret_cast<KWPrnGetNbFolioFn>(dlsym(m_handle, "KWPrnGetNbFolio"));
  DrawFolio = reinterpret_cast<KWPrnDrawFolioFn>(dlsym(m_handle, "KWPrnDrawFolio"));
  if (Load == nullptr || Release == nullptr) throw std::runtime_error("entry points missing");
}

ModuleHost::~ModuleHost() { Unload(); }

void* ModuleHost::Symbol(const char* name) const {
  return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

void ModuleHost::Unload() {
  if (m_handle != nullptr) dlclose(m_handle);
  // Clearing the handle makes a repeated Unload harmless and Symbol return null, but the four
  // function pointers keep their old values and must not be called afterwards.
  m_handle = nullptr;
}

}  // namespace tarvel::testing
