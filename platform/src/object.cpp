// CObject, CRuntimeClass and the process-wide registry of extension-module classes.
#include "platform/object.h"

#include <cstring>

#include "platform/exceptions.h"

// Root of the class chain: its null base ends the walk in IsDerivedFrom, and its null create
// function makes CreateObject return null.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                       nullptr,   nullptr,                              nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Compares descriptors by address, not by name. The walk starts at the class itself, so a class
// counts as derived from itself; a null argument gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
    if (c == pBaseClass) return TRUE;
  return FALSE;
}

namespace {

// Head of the list of loaded extension modules; constant-initialised.
CDynLinkLibrary* g_firstLibrary = nullptr;

// The platform's own classes, found by name like those of the modules.
CRuntimeClass* const kPlatformClasses[] = {
    &CObject::classCObject,
    RUNTIME_CLASS(CException),
    RUNTIME_CLASS(CMemoryException),
    RUNTIME_CLASS(CInvalidArgException),
    RUNTIME_CLASS(CFileException),
};

}  // namespace

// Libraries are searched from the newest to the oldest, then the platform's own classes, so on
// equal names the module loaded last wins. Case matters.
CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
  if (lpszClassName == nullptr) return nullptr;
  for (CDynLinkLibrary* lib = g_firstLibrary; lib != nullptr; lib = lib->m_pNextDLL)
    for (CRuntimeClass* c = lib->m_pModule->pFirstSharedClass; c != nullptr; c = c->m_pNextClass)
      if (strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
  for (CRuntimeClass* c : kPlatformClasses)
    if (strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName) {
  CRuntimeClass* c = FromName(lpszClassName);
  return c ? c->CreateObject() : nullptr;
}

void AfxAddModuleClass(AFX_EXTENSION_MODULE& state, CRuntimeClass* pClass) {
  // The link is a field of the class itself: pushing the head again would make it point to itself,
  // and FromName could loop for ever.
  for (CRuntimeClass* c = state.pFirstSharedClass; c != nullptr; c = c->m_pNextClass)
    if (c == pClass) return;  // safe to register twice
  pClass->m_pNextClass = state.pFirstSharedClass;
  state.pFirstSharedClass = pClass;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
  if (hModule == nullptr) return FALSE;
  // A repeated call succeeds but keeps the handle stored first.
  if (state.bInitialized) return TRUE;
  state.hModule = hModule;
  state.bInitialized = TRUE;
  return TRUE;
}

// Links itself in at the head. Only the address of `state` is kept, so `state` must outlive this
// object.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state)
    : m_pModule(&state), m_pNextDLL(g_firstLibrary) {
  g_firstLibrary = this;
}

CDynLinkLibrary::~CDynLinkLibrary() {
  // Walks the links rather than the nodes, so the head is unlinked like any other element.
  for (CDynLinkLibrary** link = &g_firstLibrary; *link != nullptr; link = &(*link)->m_pNextDLL) {
    if (*link == this) {
      *link = m_pNextDLL;
      break;
    }
  }
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
  CDynLinkLibrary* lib = g_firstLibrary;
  while (lib != nullptr) {
    // Read before the delete, which frees the node; the destructor takes it off the list.
    // Libraries must therefore come from `new`.
    CDynLinkLibrary* next = lib->m_pNextDLL;
    if (bAll || lib->m_pModule == &state) delete lib;
    lib = next;
  }
  state.bInitialized = FALSE;
}
