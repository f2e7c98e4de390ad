// The folio registry: each document element's list of laid-out folios, under its key.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "tarvel/print_module.h"

/// Map from `RequestKey` to the element's folio list (a CObArray of RV_CPrnJob*). Owns its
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
CObArray* FindFolioList(const char* key);

/// Appends `pJob` to the list under `key`, which then owns it; without a list the job is
/// destroyed. Returns true when the job was stored.
bool StoreFolioJob(const char* key, CObject* pJob);

/// Destroys every job of `pList` and the list itself.
void DestroyFolioList(CObArray* pList);

/// Creates the empty registry and sets the drawing state to its initial values.
void CreateFolioRegistry();
/// Frees every list of every element; the registry stays, empty.
void ReleaseAllFolioLists();
/// Frees every list and the registry itself.
void DestroyFolioRegistry();
