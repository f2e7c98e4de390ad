// The module's exported C entry points: the only extern "C" functions of the module.
//
// No entry point reports an error: a failure shows only as nothing drawn or a count of 1.
// Exceptions of the platform library (file errors, out of memory) are not caught here and
// reach the host, which shares the platform library and so its exception types, and
// catches them as an MFC host does.
#include "host/job.h"
#include "host/registry.h"
#include "tarvel/print_module.h"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

TARVEL_EXPORT int KWPrnLoad(PrnRequest* pRequest) {
  CObArray* list = new CObArray;
  CString key = RequestKey(*pRequest);
  if (CObArray* old = FindFolioList(key)) DestroyFolioList(old);
  try {
    g_folioRegistry->SetAt(key, list);
  } catch (...) {
    delete list;
    throw;
  }
  return 1;
}

TARVEL_EXPORT void KWPrnRelease() { ReleaseAllFolioLists(); }
