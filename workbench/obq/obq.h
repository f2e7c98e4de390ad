// The workbench's OBQ project-database library as the module sees it: the declarations of
// its classes. The stand-in (obq.cpp) defines what the library exports (the constructors,
// OBQ_CGrid's destructor, the two _copyFrom and DsRemoveLibrary for a path); its bodies
// only record what they were called with (obq_calls.h). The members defined here inline
// are compiled by whoever includes the declarations; the print module compiles and exports
// them (host/include/tarvel/print_module.h).
#pragma once

#include "platform/cstring.h"
#include "platform/dao.h"
#include "platform/message_box.h"
#include "platform/object.h"
#include "platform/string_list.h"
#include "platform/types.h"

/// The classes are the library's: their members and type information have default
/// visibility.
#define TARVEL_OBQ_API __attribute__((visibility("default")))

/// A library that defines TARVEL_OBQ_EXPORT_INLINES before including this header compiles
/// every inline member marked so, whether it uses it or not, and exports it (as an MFC
/// extension module does with the classes whose declarations it includes).
#ifdef TARVEL_OBQ_EXPORT_INLINES
#define TARVEL_OBQ_INLINE __attribute__((visibility("default"), used))
#else
#define TARVEL_OBQ_INLINE
#endif

class OBQ_CDataServer;

/// Base of the table and query classes: a record set on a project database.
class TARVEL_OBQ_API OBQ_CGrid : public CObject {
 public:
  explicit OBQ_CGrid(CDaoDatabase* pDatabase = nullptr, OBQ_CDataServer* pDataServer = nullptr);
  ~OBQ_CGrid() override;

  CDaoDatabase* m_pDatabase;       ///< [host-owned] may be null
  OBQ_CDataServer* m_pDataServer;  ///< [host-owned] may be null
};

/// A library of the project: its file name and its folder.
class TARVEL_OBQ_API OBQ_CTLibraries : public OBQ_CGrid {
 public:
  explicit OBQ_CTLibraries(CDaoDatabase* pDatabase = nullptr);

  LONG m_lLibraryId = 0;
  CString m_strLibraryName;  ///< the library's file name
  CString m_strLibraryPath;  ///< the folder that holds it
};

/// The project's connection to its database, its path, and what the code generator leaves
/// out.
class TARVEL_OBQ_API OBQ_CDataServer : public CObject {
 public:
  /// `nMode`: how the server opens the database (the stand-in only records it).
  explicit OBQ_CDataServer(int nMode = 1);
  ~OBQ_CDataServer() override;

  /// A copy of the project path.
  TARVEL_OBQ_INLINE CString DsGetProjectPath() { return m_strProjectPath; }
  TARVEL_OBQ_INLINE void DsSetProjectPath(CString strPath) { m_strProjectPath = strPath; }
  TARVEL_OBQ_INLINE WORD DsGetDBConnectionFlags() { return m_wDBConnectionFlags; }
  /// [server-owned] the connection object, or null.
  TARVEL_OBQ_INLINE CObject* DsGetDBConnection() { return m_pDBConnection; }
  /// [server-owned] the lists themselves, which the caller may change.
  TARVEL_OBQ_INLINE CStringList* DsGetListCFunctionBlocksToDisable() {
    return &m_listCFunctionBlocksToDisable;
  }
  TARVEL_OBQ_INLINE CStringList* DsGetListCFunctionsToDisable() {
    return &m_listCFunctionsToDisable;
  }
  TARVEL_OBQ_INLINE CStringList* DsGetListStructuresToDisable() {
    return &m_listStructuresToDisable;
  }

  /// Removes the library whose path is `strLibrary` ("<folder>\<file name>") from the
  /// project. Returns nonzero on success (the stand-in: the value set with
  /// tarvel::obq::SetRemoveLibraryResult).
  int DsRemoveLibrary(const CString& strLibrary);
  /// Removes the library of `library`: its folder, a backslash, its file name.
  TARVEL_OBQ_INLINE int DsRemoveLibrary(const OBQ_CTLibraries& library) {
    return DsRemoveLibrary(library.m_strLibraryPath + "\\" + library.m_strLibraryName);
  }

  CObject* m_pDBConnection = nullptr;  ///< [host-owned]
  CString m_strProjectPath;
  WORD m_wDBConnectionFlags = 0;
  CStringList m_listCFunctionBlocksToDisable;
  CStringList m_listCFunctionsToDisable;
  CStringList m_listStructuresToDisable;
};

/// The project record.
class TARVEL_OBQ_API OBQ_CTProject : public OBQ_CGrid {
 public:
  explicit OBQ_CTProject(CDaoDatabase* pDatabase = nullptr);
  /// Destroys the five strings, the last declared first, then the grid.
  TARVEL_OBQ_INLINE ~OBQ_CTProject() override {}
  /// Copies the key and the fields of `source`.
  TARVEL_OBQ_INLINE OBQ_CTProject& operator=(const OBQ_CTProject& source) {
    _copyFrom(source, true, true);
    return *this;
  }

  LONG m_lProjectId = 0;
  CString m_strName;
  CString m_strPath;
  CString m_strDescription;
  CString m_strAuthor;
  CString m_strVersion;
  BOOL m_bReadOnly = FALSE;

 private:
  void _copyFrom(const OBQ_CTProject& source, bool bWithKey, bool bWithFields);
};

namespace tarvel::obq {
/// What the user is shown for a DAO exception that carries no error information.
constexpr const char kNoErrorInformationText[] = "database error (no error information)";
}  // namespace tarvel::obq

/// A POU record.
class TARVEL_OBQ_API OBQ_CTPOU : public OBQ_CGrid {
 public:
  explicit OBQ_CTPOU(CDaoDatabase* pDatabase = nullptr);
  /// Copies `source` in the library's first copy mode.
  TARVEL_OBQ_INLINE OBQ_CTPOU& operator=(const OBQ_CTPOU& source) {
    _copyFrom(source, 1);
    return *this;
  }

  LONG m_lPouId = 0;
  CString m_strName;

 private:
  void _copyFrom(const OBQ_CTPOU& source, int nMode);

  /// The classes' handler of database errors: shows the error's description in a message
  /// box with an OK button (never blocking, see AfxMessageBox), then releases `e` with its
  /// Delete. An exception without error information is shown with
  /// kNoErrorInformationText rather than read through a null pointer.
  TARVEL_OBQ_INLINE void _processException(CDaoException& e) const {
    const char* text = e.m_pErrorInfo != nullptr ? e.m_pErrorInfo->m_strDescription.GetString()
                                                 : tarvel::obq::kNoErrorInformationText;
    AfxMessageBox(text, MB_OK, 0);
    e.Delete();
  }
};

/// An I/O device of a resource.
class TARVEL_OBQ_API OBQ_CTIODevice : public OBQ_CGrid {
 public:
  explicit OBQ_CTIODevice(CDaoDatabase* pDatabase = nullptr,
                          OBQ_CDataServer* pDataServer = nullptr);
};

/// The variables of one program.
class TARVEL_OBQ_API OBQ_CVarByProg : public OBQ_CGrid {
 public:
  explicit OBQ_CVarByProg(CDaoDatabase* pDatabase = nullptr, long lProgramId = 0,
                          OBQ_CDataServer* pDataServer = nullptr);
};

/// The parameters of a function block ("FB") or of another kind of POU.
class TARVEL_OBQ_API OBQ_CFbParam : public OBQ_CGrid {
 public:
  explicit OBQ_CFbParam(CDaoDatabase* pDatabase = nullptr, CString strKind = "FB", long lPouId = 0,
                        OBQ_CDataServer* pDataServer = nullptr, int nFlags = 0);
};

// The other tables and queries of the project database: each has only a constructor that
// takes the database. X(C) is applied to each class C.
#define TARVEL_OBQ_PLAIN_TABLES(X)           \
  X(OBQ_CTConfiguration)                     \
  X(OBQ_CTResource)                          \
  X(OBQ_CTGroup)                             \
  X(OBQ_CTResourceLinks)                     \
  X(OBQ_CTPrograms)                          \
  X(OBQ_CTSymbols)                           \
  X(OBQ_CTFunctionBlocks)                    \
  X(OBQ_CTFunctions)                         \
  X(OBQ_CTLanguage)                          \
  X(OBQ_CQParameterOfFFB)                    \
  X(OBQ_CTResourceProperties)                \
  X(OBQ_CTCodeForResource)                   \
  X(OBQ_CTTarget)                            \
  X(OBQ_CTNetwork)                           \
  X(OBQ_CTDPMNetwork)                        \
  X(OBQ_CTConnections)                       \
  X(OBQ_CTNetParameters)                     \
  X(OBQ_CTInstanceOfNetParameters)           \
  X(OBQ_CTConnectPara)                       \
  X(OBQ_CTInstanceOfConnectPara)             \
  X(OBQ_CTResNetParameters)                  \
  X(OBQ_CTInstanceOfResNetPara)              \
  X(OBQ_CTExchangeData)                      \
  X(OBQ_CTVarNetParameters)                  \
  X(OBQ_CTInstanceOfVarNetPara)              \
  X(OBQ_CTDefinitionType)                    \
  X(OBQ_CTInstanceOfDevice)                  \
  X(OBQ_CTInstanceOfOemParameters)           \
  X(OBQ_CTOemParameters)                     \
  X(OBQ_CTIOSymbols)                         \
  X(OBQ_CBindingErrorSymbols)                \
  X(OBQ_CTResVKPNET)                         \
  X(OBQ_CTInstanceOfConnectParaForResource)  \
  X(OBQ_CTDefines)                           \
  X(OBQ_CTResParameters)                     \
  X(OBQ_CTDimension)                         \
  X(OBQ_CTFFBParameterDimension)             \
  X(OBQ_CTArrayDimension)                    \
  X(OBQ_CTInstanceOfResParameters)           \
  X(OBQ_CTNetworkList)                       \
  X(OBQ_CTFields)                            \
  X(OBQ_CQDefinedWords)                      \
  X(OBQ_CQAllResourceOfProject)              \
  X(OBQ_CQIOSymbolsAndSymbols)               \
  X(OBQ_CQIOSymbolsAndSymbolsAndType)        \
  X(OBQ_CQVariableAndInstanceInfoForBrowser) \
  X(OBQ_CQSymbolsForProject)                 \
  X(OBQ_CTInstanceOfExportedVarNetPara)      \
  X(OBQ_CTExportedBindingVars)               \
  X(OBQ_CTExportedBindingGroups)             \
  X(OBQ_CTImportedBindingVars)               \
  X(OBQ_CTImportedBindingGroups)             \
  X(OBQTIOPolymorphicChannels)               \
  X(OBQ_CElemType)

#define TARVEL_OBQ_DECLARE_PLAIN_TABLE(C)          \
  class TARVEL_OBQ_API C : public OBQ_CGrid {      \
   public:                                         \
    explicit C(CDaoDatabase* pDatabase = nullptr); \
  };
TARVEL_OBQ_PLAIN_TABLES(TARVEL_OBQ_DECLARE_PLAIN_TABLE)
#undef TARVEL_OBQ_DECLARE_PLAIN_TABLE
