// CObject, run-time class records, dynamic creation, and the process-wide class registry
// through which extension modules make their classes known to their host.
#pragma once

#include "platform/types.h"

class CObject;
class CArchive;
class CDumpContext;

/// The run-time class record of a CObject-derived class.
struct TARVEL_PLATFORM_API CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  ///< 0xFFFF for classes that are not serialisable
  CObject* (*m_pfnCreateObject)();  ///< null unless the class supports dynamic creation
  CRuntimeClass* m_pBaseClass;
  CRuntimeClass* m_pNextClass;  ///< link in the registering module's class list

  /// A new object made with the default constructor, or null without dynamic creation.
  CObject* CreateObject() const;
  /// True when this class is `pBaseClass` or derives from it.
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  /// The registered class of that name, or null: the platform's own classes and those of
  /// every extension module now loaded.
  static CRuntimeClass* FromName(const char* lpszClassName);
  /// A new object of the registered class of that name, or null.
  static CObject* CreateObject(const char* lpszClassName);
};

/// Root of the class hierarchy.
class TARVEL_PLATFORM_API CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  /// True when the object is of class `pClass` or of a class derived from it.
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)    \
 public:                               \
  static CRuntimeClass class##class_name; \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, schema, pfnNew)                \
  CRuntimeClass class_name::class##class_name = {#class_name,                              \
                                                 static_cast<int>(sizeof(class_name)),     \
                                                 schema,                                   \
                                                 pfnNew,                                   \
                                                 RUNTIME_CLASS(base_class_name),           \
                                                 nullptr};                                 \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                              \
  CObject* class_name::CreateObject() { return new class_name; }                       \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

/// State of one extension module: its instance handle and the classes it registers.
/// 1. Fill the module's class list with `AfxAddModuleClass` for each class.
/// 2. `AfxInitExtensionModule` once the module is loaded.
/// 3. `new CDynLinkLibrary(state)`: the classes become known to the process.
/// 4. At unload, `AfxTermExtensionModule(state)` takes them out again.
struct TARVEL_PLATFORM_API AFX_EXTENSION_MODULE {
  BOOL bInitialized;
  HMODULE hModule;
  CRuntimeClass* pFirstSharedClass;
};

/// Adds `pClass` to the classes that `state` makes known (a counterpart of the
/// registration that MFC's class records perform on their own).
TARVEL_PLATFORM_API void AfxAddModuleClass(AFX_EXTENSION_MODULE& state, CRuntimeClass* pClass);

/// Initialises an extension module's state. Returns FALSE when the module cannot be
/// initialised (a null handle); TRUE if it was already initialised.
TARVEL_PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);

/// Takes the classes of `state` out of the process's registry and destroys its
/// CDynLinkLibrary objects. With `bAll` every extension module is terminated.
TARVEL_PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

/// Links an extension module's classes into the process-wide registry. Belongs to the
/// registry once made; destroyed by `AfxTermExtensionModule`.
class TARVEL_PLATFORM_API CDynLinkLibrary : public CObject {
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
  ~CDynLinkLibrary() override;

  AFX_EXTENSION_MODULE* m_pModule;
  CDynLinkLibrary* m_pNextDLL;
};
