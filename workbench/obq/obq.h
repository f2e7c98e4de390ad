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

// The other tables and queries of the project database.

class TARVEL_OBQ_API OBQ_CTConfiguration : public OBQ_CGrid {
 public:
  explicit OBQ_CTConfiguration(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResource : public OBQ_CGrid {
 public:
  explicit OBQ_CTResource(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTGroup : public OBQ_CGrid {
 public:
  explicit OBQ_CTGroup(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResourceLinks : public OBQ_CGrid {
 public:
  explicit OBQ_CTResourceLinks(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTPrograms : public OBQ_CGrid {
 public:
  explicit OBQ_CTPrograms(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTSymbols : public OBQ_CGrid {
 public:
  explicit OBQ_CTSymbols(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTFunctionBlocks : public OBQ_CGrid {
 public:
  explicit OBQ_CTFunctionBlocks(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTFunctions : public OBQ_CGrid {
 public:
  explicit OBQ_CTFunctions(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTLanguage : public OBQ_CGrid {
 public:
  explicit OBQ_CTLanguage(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQParameterOfFFB : public OBQ_CGrid {
 public:
  explicit OBQ_CQParameterOfFFB(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResourceProperties : public OBQ_CGrid {
 public:
  explicit OBQ_CTResourceProperties(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTCodeForResource : public OBQ_CGrid {
 public:
  explicit OBQ_CTCodeForResource(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTTarget : public OBQ_CGrid {
 public:
  explicit OBQ_CTTarget(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTNetwork : public OBQ_CGrid {
 public:
  explicit OBQ_CTNetwork(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTDPMNetwork : public OBQ_CGrid {
 public:
  explicit OBQ_CTDPMNetwork(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTConnections : public OBQ_CGrid {
 public:
  explicit OBQ_CTConnections(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTNetParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTNetParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfNetParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfNetParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTConnectPara : public OBQ_CGrid {
 public:
  explicit OBQ_CTConnectPara(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfConnectPara : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfConnectPara(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResNetParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTResNetParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfResNetPara : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfResNetPara(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTExchangeData : public OBQ_CGrid {
 public:
  explicit OBQ_CTExchangeData(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTVarNetParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTVarNetParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfVarNetPara : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfVarNetPara(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTDefinitionType : public OBQ_CGrid {
 public:
  explicit OBQ_CTDefinitionType(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfDevice : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfDevice(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfOemParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfOemParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTOemParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTOemParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTIOSymbols : public OBQ_CGrid {
 public:
  explicit OBQ_CTIOSymbols(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CBindingErrorSymbols : public OBQ_CGrid {
 public:
  explicit OBQ_CBindingErrorSymbols(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResVKPNET : public OBQ_CGrid {
 public:
  explicit OBQ_CTResVKPNET(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfConnectParaForResource : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfConnectParaForResource(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTDefines : public OBQ_CGrid {
 public:
  explicit OBQ_CTDefines(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTResParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTResParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTDimension : public OBQ_CGrid {
 public:
  explicit OBQ_CTDimension(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTFFBParameterDimension : public OBQ_CGrid {
 public:
  explicit OBQ_CTFFBParameterDimension(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTArrayDimension : public OBQ_CGrid {
 public:
  explicit OBQ_CTArrayDimension(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfResParameters : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfResParameters(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTNetworkList : public OBQ_CGrid {
 public:
  explicit OBQ_CTNetworkList(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTFields : public OBQ_CGrid {
 public:
  explicit OBQ_CTFields(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQDefinedWords : public OBQ_CGrid {
 public:
  explicit OBQ_CQDefinedWords(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQAllResourceOfProject : public OBQ_CGrid {
 public:
  explicit OBQ_CQAllResourceOfProject(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQIOSymbolsAndSymbols : public OBQ_CGrid {
 public:
  explicit OBQ_CQIOSymbolsAndSymbols(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQIOSymbolsAndSymbolsAndType : public OBQ_CGrid {
 public:
  explicit OBQ_CQIOSymbolsAndSymbolsAndType(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQVariableAndInstanceInfoForBrowser : public OBQ_CGrid {
 public:
  explicit OBQ_CQVariableAndInstanceInfoForBrowser(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CQSymbolsForProject : public OBQ_CGrid {
 public:
  explicit OBQ_CQSymbolsForProject(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTInstanceOfExportedVarNetPara : public OBQ_CGrid {
 public:
  explicit OBQ_CTInstanceOfExportedVarNetPara(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTExportedBindingVars : public OBQ_CGrid {
 public:
  explicit OBQ_CTExportedBindingVars(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTExportedBindingGroups : public OBQ_CGrid {
 public:
  explicit OBQ_CTExportedBindingGroups(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTImportedBindingVars : public OBQ_CGrid {
 public:
  explicit OBQ_CTImportedBindingVars(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CTImportedBindingGroups : public OBQ_CGrid {
 public:
  explicit OBQ_CTImportedBindingGroups(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQTIOPolymorphicChannels : public OBQ_CGrid {
 public:
  explicit OBQTIOPolymorphicChannels(CDaoDatabase* pDatabase = nullptr);
};

class TARVEL_OBQ_API OBQ_CElemType : public OBQ_CGrid {
 public:
  explicit OBQ_CElemType(CDaoDatabase* pDatabase = nullptr);
};
