// The folio registry: each document element's list of laid-out folios, under its key.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "tarvel/print_module.h"

class RV_CPrnJob;

/// One element's folio list: the jobs (RV_CPrnJob*) in the order they were appended, with
/// an index beside them that finds every job of one folio number without walking the
/// list. Jobs enter only through `Append`, which keeps the index. Owns nothing by itself:
/// `DestroyFolioList` frees the jobs. [module-owned] [main thread]
class FolioList : public CObArray {
 public:
  /// Appends `job`; the list holds it from now on.
  void Append(RV_CPrnJob* job);
  /// Positions in the list of the jobs whose m_nFolio is `folio`, in list order: the first,
  /// then `NextOfFolio` of each until -1.
  int FirstOfFolio(int folio) const;
  int NextOfFolio(int position) const { return m_next[static_cast<size_t>(position)]; }
  /// Forgets every job (does not free them).
  void Clear();

 private:
  // Folio numbers 0..kIndexed-1 are indexed by number; the pagination gives no others, but
  // a job with any other number is still found, through a map.
  static constexpr int kIndexed = 1 << 24;
  std::vector<int> m_first;  // by folio number: first position, or -1
  std::vector<int> m_last;   // by folio number: last position, or -1
  std::vector<int> m_next;   // by position: next position of the same folio, or -1
  std::map<int, std::pair<int, int>> m_other;  // first and last of other folio numbers
};

/// Map from `RequestKey` to the element's folio list (a FolioList of RV_CPrnJob*). Owns its
/// lists, which own their jobs. Created at module load with a block size of 10.
/// [module-owned] [main thread]
extern CMapStringToOb* g_folioRegistry;

/// Number printed beside the next numbered piece while a folio is drawn; 1 at load.
extern int g_nDrawLineNumber;
/// Width of the line-number gutter in logical units; 0 at load.
extern int g_nGutterWidth;

/// The element's key: "%d_%ld_%ld_%ld_%ld" of nKey0, lKey1, lKey2, lKey3 and lPouId.
CString RequestKey(const PrnRequest& request);

/// The folio list registered under `key`, or null.
FolioList* FindFolioList(const char* key);

/// Appends `pJob` to the list under `key`, which then owns it; without a list the job is
/// destroyed. Returns true when the job was stored.
bool StoreFolioJob(const char* key, RV_CPrnJob* pJob);

/// Destroys every job of `pList` and the list itself.
void DestroyFolioList(FolioList* pList);

/// Creates the empty registry and sets the drawing state to its initial values.
void CreateFolioRegistry();
/// Frees every list of every element; the registry stays, empty.
void ReleaseAllFolioLists();
/// Frees every list and the registry itself.
void DestroyFolioRegistry();
