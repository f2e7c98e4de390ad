// Loads libtarvel.so with dlopen and finds its entry points, as a host does.
#pragma once

#include <string>

#include "tarvel/print_module.h"

namespace tarvel::testing {

class ModuleHost {
 public:
  /// Loads the module built with the tests; throws std::runtime_error on failure.
  ModuleHost();
  ~ModuleHost();
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  /// Unloads the module now (the destructor then does nothing).
  void Unload();

  /// The module's symbol `name` (a mangled name for C++ members), or null.
  void* Symbol(const char* name) const;

  KWPrnLoadFn Load = nullptr;
  KWPrnReleaseFn Release = nullptr;
  KWPrnGetNbFolioFn GetNbFolio = nullptr;
  KWPrnDrawFolioFn DrawFolio = nullptr;

 private:
  void* m_handle = nullptr;
};

}  // namespace tarvel::testing
