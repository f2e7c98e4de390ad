// The module's exported C entry points: the only extern "C" functions of the module.
//
// No entry point reports an error: a failure shows only as nothing drawn or a count of 1.
// Exceptions of the platform library (file errors, out of memory) are not caught here and
// reach the host, which shares the platform library and so its exception types, and
// catches them as an MFC host does.
#include <cstring>
#include <utility>

#include "host/job.h"
#include "host/registry.h"
#include "layout/pagination.h"
#include "source/pou_source.h"
#include "tarvel/print_module.h"
#include "workbench/yte.h"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The entered-password buffer of one KWPrnGetNbFolio call. Whatever the YTE library does,
// the module reads at most its 52 bytes and always finds a NUL within them; the password
// is wiped when the call ends, also when an exception leaves it.
struct EnteredPassword {
  char buffer[kYtePasswordBufferSize];
  EnteredPassword() { memset(buffer, 0, sizeof buffer); }
  ~EnteredPassword() {
    volatile char* p = buffer;
    for (size_t i = 0; i < sizeof buffer; ++i) p[i] = 0;
  }
  EnteredPassword(const EnteredPassword&) = delete;
  EnteredPassword& operator=(const EnteredPassword&) = delete;
};

}  // namespace

TARVEL_EXPORT int KWPrnLoad(PrnRequest* pRequest) {
  FolioList* list = new FolioList;
  CString key = RequestKey(*pRequest);
  if (FolioList* old = FindFolioList(key)) DestroyFolioList(old);
  try {
    g_folioRegistry->SetAt(key, list);
  } catch (...) {
    delete list;
    throw;
  }
  return 1;
}

TARVEL_EXPORT void KWPrnRelease() { ReleaseAllFolioLists(); }

TARVEL_EXPORT int KWPrnGetNbFolio(PrnRequest* pRequest) {
  int nFolio = 1;
  int nAttribute = 0;
  EnteredPassword entered;
  const int found = YTEGetPOUEnteredAttributes(nullptr, pRequest->lPouId, entered.buffer,
                                               &nAttribute);
  entered.buffer[kYtePasswordBufferSize - 1] = '\0';
  const char* pszPassword = nullptr;
  if (found != 0 && nAttribute != kYteNoPasswordEntered && nAttribute != kYtePasswordRefused) {
    pszPassword = entered.buffer;
  }

  CString text;
  if (!ExtractPouSource(pRequest->strSourcePath, pszPassword, &text)) {
    return nFolio;  // nothing stored, rcUsed left as the host put it
  }
  RECT rcWork = pRequest->rcFirst;
  // The text is the layout's from here: it can give back what it has laid out.
  LayoutFolios(*pRequest, std::move(text), rcWork, nFolio);
  return nFolio;
}

TARVEL_EXPORT void KWPrnDrawFolio(PrnRequest* pRequest) {
  const FolioList* list = FindFolioList(RequestKey(*pRequest));
  if (list == nullptr) return;
  // Every matching job is drawn, in list order: a list filled twice draws each folio twice.
  // The list's index gives them without a walk over the whole list.
  for (int i = list->FirstOfFolio(pRequest->nFolio); i >= 0; i = list->NextOfFolio(i)) {
    const RV_CPrnJob* job = static_cast<const RV_CPrnJob*>(list->GetAt(i));
    g_nDrawLineNumber = job->m_nFirstLine;
    g_nGutterWidth = job->m_nGutterWidth;
    job->Draw(pRequest);
  }
}
