// Module load and unload: the folio registry, the drawing state, and the extension-module
// registration that makes RV_CPrnJob known to the host. The only static constructor and
// destructor of the module; both are safe to run twice.
#include <dlfcn.h>

#include "host/job.h"
#include "host/registry.h"
#include "platform/object.h"
#include "source/crypt_convert.h"

namespace {

AFX_EXTENSION_MODULE g_moduleState = {FALSE, nullptr, nullptr};
int g_loadCount = 0;

HMODULE OwnHandle() {
  // Any address inside the module names it.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&OwnHandle), &info) == 0) return nullptr;
  return reinterpret_cast<HMODULE>(info.dli_fbase);
}

__attribute__((constructor)) void TarvelModuleLoad() {
  if (g_loadCount++ > 0) return;
  CreateFolioRegistry();
  AfxAddModuleClass(g_moduleState, RUNTIME_CLASS(RV_CPrnJob));
  if (!AfxInitExtensionModule(g_moduleState, OwnHandle())) return;
  new CDynLinkLibrary(g_moduleState);  // belongs to the class registry from now on
}

__attribute__((destructor)) void TarvelModuleUnload() {
  if (g_loadCount == 0 || --g_loadCount > 0) return;
  AfxTermExtensionModule(g_moduleState);
  // Lists still registered at unload are freed: nothing outlives the module.
  DestroyFolioRegistry();
  FreeTempFilePath();
}

}  // namespace
