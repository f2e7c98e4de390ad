// Loading the print module with dlopen and finding its four entry points by name.
#pragma once

#include <string>

#include "tarvel/print_module.h"

namespace tarvel {

/// The print module loaded into this process. Use:
/// 1. `Open(path)`; on false, `error()` says why.
/// 2. Call the four entry points.
/// 3. Destroy (or `Close`) to unload it.
class PrintModule {
 public:
  PrintModule() = default;
  ~PrintModule();
  PrintModule(const PrintModule&) = delete;
  PrintModule& operator=(const PrintModule&) = delete;

  /// Loads the module at `path` and finds KWPrnLoad, KWPrnRelease, KWPrnGetNbFolio and
  /// KWPrnDrawFolio. Returns false (and unloads again) when it cannot be loaded or lacks one.
  bool Open(const std::string& path);
  /// Unloads the module; the entry points are null afterwards.
  void Close();
  const std::string& error() const { return m_error; }

  KWPrnLoadFn Load = nullptr;
  KWPrnReleaseFn Release = nullptr;
  KWPrnGetNbFolioFn GetNbFolio = nullptr;
  KWPrnDrawFolioFn DrawFolio = nullptr;

 private:
  void* m_handle = nullptr;
  std::string m_error;
};

/// Where a host finds libtarvel.so: `explicitPath` when not empty, else $TARVEL_MODULE when
/// set, else libtarvel.so in the folder of the platform library the program runs with (its
/// private library folder, found through its RUNPATH), else ../lib/libtarvel.so beside the
/// running program, else "libtarvel.so" (the loader's own search).
std::string FindModulePath(const std::string& explicitPath);

}  // namespace tarvel
