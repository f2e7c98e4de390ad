// The folio registry and the drawing state shared by layout and drawing.
#include "host/registry.h"

#include <algorithm>

#include "host/job.h"

// Keeps one folio list per request key, from its registration until it is replaced or released.
// Jobs arrive through StoreFolioJob, and Append links those with equal folio numbers into a chain
// that drawing follows from FirstOfFolio. The map holds plain pointers, so lists are freed by
// hand.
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

void FolioList::Append(RV_CPrnJob* job) {
  const int folio = job->m_nFolio;
  const bool indexed = folio >= 0 && folio < kIndexed;
  m_next.reserve(m_next.size() + 1);
  if (indexed && static_cast<size_t>(folio) >= m_first.size()) {
    // Folio numbers come in order: grow by half, as the list does.
    const size_t size = std::max(static_cast<size_t>(folio) + 1, m_first.size() * 3 / 2);
    // Both reserves precede either resize, so running out of memory cannot leave the two vectors
    // with different lengths. With 8 entries, folio 8 grows them to 12.
    m_first.reserve(size);
    m_last.reserve(size);
    m_first.resize(size, -1);
    m_last.resize(size, -1);
  }
  std::pair<int, int>* other = nullptr;
  // A new pair holds -1, so if Add then throws, the folio still reads as absent.
  if (!indexed) other = &m_other.try_emplace(folio, -1, -1).first->second;
  const int position = Add(job);  // the last step that can throw
  m_next.push_back(-1);
  int& first = indexed ? m_first[static_cast<size_t>(folio)] : other->first;
  int& last = indexed ? m_last[static_cast<size_t>(folio)] : other->second;
  // Folios 0, 1, 0 at positions 0, 1, 2 give m_next[0] = 2, with first 0 and last 2 for folio 0.
  if (last >= 0) m_next[static_cast<size_t>(last)] = position;
  if (first < 0) first = position;
  last = position;
}

int FolioList::FirstOfFolio(int folio) const {
  if (folio >= 0 && folio < kIndexed) {
    return static_cast<size_t>(folio) < m_first.size() ? m_first[static_cast<size_t>(folio)] : -1;
  }
  auto it = m_other.find(folio);
  return it == m_other.end() ? -1 : it->second.first;
}

void FolioList::Clear() {
  RemoveAll();
  m_first.clear();
  m_last.clear();
  m_next.clear();
  m_other.clear();
}

FolioList* FindFolioList(const char* key) {
  if (g_folioRegistry == nullptr) return nullptr;
  CObject* list = nullptr;
  if (!g_folioRegistry->Lookup(key, list)) return nullptr;
  return static_cast<FolioList*>(list);
}

bool StoreFolioJob(const char* key, RV_CPrnJob* pJob) {
  FolioList* list = FindFolioList(key);
  if (list == nullptr) {
    delete pJob;
    return false;
  }
  try {
    list->Append(pJob);
  } catch (...) {
    delete pJob;  // not stored: nobody else owns it
    throw;
  }
  return true;
}

// Leaves the registry entry dangling: the caller must replace or remove it before the next lookup.
void DestroyFolioList(FolioList* pList) {
  if (pList == nullptr) return;
  for (int i = 0; i < pList->GetSize(); ++i) delete pList->GetAt(i);
  pList->Clear();
  delete pList;
}

void CreateFolioRegistry() {
  // A repeated call keeps the existing registry and its lists but resets the drawing numbers.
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
    // Moves pos on before the list is freed; the stale pointers stay in the map until RemoveAll.
    g_folioRegistry->GetNextAssoc(pos, key, list);
    DestroyFolioList(static_cast<FolioList*>(list));
  }
  g_folioRegistry->RemoveAll();
}

void DestroyFolioRegistry() {
  ReleaseAllFolioLists();
  delete g_folioRegistry;
  g_folioRegistry = nullptr;
}
