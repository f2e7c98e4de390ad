// The folio registry and the drawing state shared by layout and drawing.
#include "host/registry.h"

CMapStringToOb* g_folioRegistry = nullptr;
int g_nDrawLineNumber = 1;
int g_nGutterWidth = 0;

CString RequestKey(const PrnRequest& request) {
  CString key;
  key.Format("%d_%ld_%ld_%ld_%ld", request.nKey0, static_cast<long>(request.lKey1),
             static_cast<long>(request.lKey2), static_cast<long>(request.lKey3),
             static_cast<long>(request.lPouId));
  return key;
}

CObArray* FindFolioList(const char* key) {
  if (g_folioRegistry == nullptr) return nullptr;
  CObject* list = nullptr;
  if (!g_folioRegistry->Lookup(key, list)) return nullptr;
  return static_cast<CObArray*>(list);
}

bool StoreFolioJob(const char* key, CObject* pJob) {
  CObArray* list = FindFolioList(key);
  if (list == nullptr) {
    delete pJob;
    return false;
  }
  try {
    list->Add(pJob);
  } catch (...) {
    delete pJob;  // not stored: nobody else owns it
    throw;
  }
  return true;
}

void DestroyFolioList(CObArray* pList) {
  if (pList == nullptr) return;
  for (int i = 0; i < pList->GetSize(); ++i) delete pList->GetAt(i);
  pList->RemoveAll();
  delete pList;
}

void CreateFolioRegistry() {
  if (g_folioRegistry == nullptr) g_folioRegistry = new CMapStringToOb(10);
  g_nDrawLineNumber = 1;
  g_nGutterWidth = 0;
}

void ReleaseAllFolioLists() {
  if (g_folioRegistry == nullptr) return;
  POSITION pos = g_folioRegistry->GetStartPosition();
  while (pos != nullptr) {
    CString key;
    CObject* list = nullptr;
    g_folioRegistry->GetNextAssoc(pos, key, list);
    DestroyFolioList(static_cast<CObArray*>(list));
  }
  g_folioRegistry->RemoveAll();
}

void DestroyFolioRegistry() {
  ReleaseAllFolioLists();
  delete g_folioRegistry;
  g_folioRegistry = nullptr;
}
