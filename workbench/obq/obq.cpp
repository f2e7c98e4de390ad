// The OBQ stand-in: the members that the project-database library exports, each recording
// what it was called with.
#include "workbench/obq/obq.h"

#include <cstdio>
#include <string>
#include <vector>

#include "workbench/obq/obq_calls.h"

namespace tarvel::obq {
namespace {

struct State {
  std::vector<Call> calls;
  int removeLibraryResult = TRUE;
  GridDestructorHook gridDestructorHook = nullptr;
};

// Made on first use, so that the library has no static constructor.
State& TheState() {
  static State* state = new State;
  return *state;
}

std::string Describe(const void* p) { return DescribePointer(p); }
std::string Describe(const CString& s) { return "\"" + std::string(s.GetString()) + "\""; }
std::string Describe(bool b) { return b ? "true" : "false"; }
std::string Describe(int n) { return std::to_string(n); }
std::string Describe(long n) { return std::to_string(n); }

template <class... Args>
void Record(const void* object, const char* member, const Args&... args) {
  std::string text = member;
  text += '(';
  [[maybe_unused]] const char* separator = "";
  ((text += separator, text += Describe(args), separator = ", "), ...);
  text += ')';
  TheState().calls.push_back(Call{object, std::move(text)});
}

}  // namespace

std::vector<Call> TakeCalls() {
  std::vector<Call> calls;
  calls.swap(TheState().calls);
  return calls;
}

std::string DescribePointer(const void* p) {
  if (p == nullptr) return "null";
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

void SetRemoveLibraryResult(int nResult) { TheState().removeLibraryResult = nResult; }

void SetGridDestructorHook(GridDestructorHook hook) { TheState().gridDestructorHook = hook; }

}  // namespace tarvel::obq

using tarvel::obq::Record;

OBQ_CGrid::OBQ_CGrid(CDaoDatabase* pDatabase, OBQ_CDataServer* pDataServer)
    : m_pDatabase(pDatabase), m_pDataServer(pDataServer) {
  Record(this, "OBQ_CGrid::OBQ_CGrid", pDatabase, pDataServer);
}

OBQ_CGrid::~OBQ_CGrid() {
  if (auto hook = tarvel::obq::TheState().gridDestructorHook) hook(this);
  Record(this, "OBQ_CGrid::~OBQ_CGrid");
}

OBQ_CTLibraries::OBQ_CTLibraries(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTLibraries::OBQ_CTLibraries", pDatabase);
}

OBQ_CDataServer::OBQ_CDataServer(int nMode) {
  Record(this, "OBQ_CDataServer::OBQ_CDataServer", nMode);
}

OBQ_CDataServer::~OBQ_CDataServer() = default;

int OBQ_CDataServer::DsRemoveLibrary(const CString& strLibrary) {
  Record(this, "OBQ_CDataServer::DsRemoveLibrary", strLibrary);
  return tarvel::obq::TheState().removeLibraryResult;
}

OBQ_CTProject::OBQ_CTProject(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTProject::OBQ_CTProject", pDatabase);
}

void OBQ_CTProject::_copyFrom(const OBQ_CTProject& source, bool bWithKey, bool bWithFields) {
  Record(this, "OBQ_CTProject::_copyFrom", static_cast<const void*>(&source), bWithKey,
         bWithFields);
}

OBQ_CTPOU::OBQ_CTPOU(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTPOU::OBQ_CTPOU", pDatabase);
}

void OBQ_CTPOU::_copyFrom(const OBQ_CTPOU& source, int nMode) {
  Record(this, "OBQ_CTPOU::_copyFrom", static_cast<const void*>(&source), nMode);
}

OBQ_CTIODevice::OBQ_CTIODevice(CDaoDatabase* pDatabase, OBQ_CDataServer* pDataServer)
    : OBQ_CGrid(pDatabase, pDataServer) {
  Record(this, "OBQ_CTIODevice::OBQ_CTIODevice", pDatabase, pDataServer);
}

OBQ_CVarByProg::OBQ_CVarByProg(CDaoDatabase* pDatabase, long lProgramId,
                               OBQ_CDataServer* pDataServer)
    : OBQ_CGrid(pDatabase, pDataServer) {
  Record(this, "OBQ_CVarByProg::OBQ_CVarByProg", pDatabase, lProgramId, pDataServer);
}

OBQ_CFbParam::OBQ_CFbParam(CDaoDatabase* pDatabase, CString strKind, long lPouId,
                           OBQ_CDataServer* pDataServer, int nFlags)
    : OBQ_CGrid(pDatabase, pDataServer) {
  Record(this, "OBQ_CFbParam::OBQ_CFbParam", pDatabase, strKind, lPouId, pDataServer, nFlags);
}

OBQ_CTConfiguration::OBQ_CTConfiguration(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTConfiguration::OBQ_CTConfiguration", pDatabase);
}

OBQ_CTResource::OBQ_CTResource(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResource::OBQ_CTResource", pDatabase);
}

OBQ_CTGroup::OBQ_CTGroup(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTGroup::OBQ_CTGroup", pDatabase);
}

OBQ_CTResourceLinks::OBQ_CTResourceLinks(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResourceLinks::OBQ_CTResourceLinks", pDatabase);
}

OBQ_CTPrograms::OBQ_CTPrograms(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTPrograms::OBQ_CTPrograms", pDatabase);
}

OBQ_CTSymbols::OBQ_CTSymbols(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTSymbols::OBQ_CTSymbols", pDatabase);
}

OBQ_CTFunctionBlocks::OBQ_CTFunctionBlocks(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTFunctionBlocks::OBQ_CTFunctionBlocks", pDatabase);
}

OBQ_CTFunctions::OBQ_CTFunctions(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTFunctions::OBQ_CTFunctions", pDatabase);
}

OBQ_CTLanguage::OBQ_CTLanguage(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTLanguage::OBQ_CTLanguage", pDatabase);
}

OBQ_CQParameterOfFFB::OBQ_CQParameterOfFFB(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQParameterOfFFB::OBQ_CQParameterOfFFB", pDatabase);
}

OBQ_CTResourceProperties::OBQ_CTResourceProperties(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResourceProperties::OBQ_CTResourceProperties", pDatabase);
}

OBQ_CTCodeForResource::OBQ_CTCodeForResource(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTCodeForResource::OBQ_CTCodeForResource", pDatabase);
}

OBQ_CTTarget::OBQ_CTTarget(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTTarget::OBQ_CTTarget", pDatabase);
}

OBQ_CTNetwork::OBQ_CTNetwork(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTNetwork::OBQ_CTNetwork", pDatabase);
}

OBQ_CTDPMNetwork::OBQ_CTDPMNetwork(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTDPMNetwork::OBQ_CTDPMNetwork", pDatabase);
}

OBQ_CTConnections::OBQ_CTConnections(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTConnections::OBQ_CTConnections", pDatabase);
}

OBQ_CTNetParameters::OBQ_CTNetParameters(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTNetParameters::OBQ_CTNetParameters", pDatabase);
}

OBQ_CTInstanceOfNetParameters::OBQ_CTInstanceOfNetParameters(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfNetParameters::OBQ_CTInstanceOfNetParameters", pDatabase);
}

OBQ_CTConnectPara::OBQ_CTConnectPara(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTConnectPara::OBQ_CTConnectPara", pDatabase);
}

OBQ_CTInstanceOfConnectPara::OBQ_CTInstanceOfConnectPara(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfConnectPara::OBQ_CTInstanceOfConnectPara", pDatabase);
}

OBQ_CTResNetParameters::OBQ_CTResNetParameters(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResNetParameters::OBQ_CTResNetParameters", pDatabase);
}

OBQ_CTInstanceOfResNetPara::OBQ_CTInstanceOfResNetPara(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfResNetPara::OBQ_CTInstanceOfResNetPara", pDatabase);
}

OBQ_CTExchangeData::OBQ_CTExchangeData(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTExchangeData::OBQ_CTExchangeData", pDatabase);
}

OBQ_CTVarNetParameters::OBQ_CTVarNetParameters(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTVarNetParameters::OBQ_CTVarNetParameters", pDatabase);
}

OBQ_CTInstanceOfVarNetPara::OBQ_CTInstanceOfVarNetPara(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfVarNetPara::OBQ_CTInstanceOfVarNetPara", pDatabase);
}

OBQ_CTDefinitionType::OBQ_CTDefinitionType(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTDefinitionType::OBQ_CTDefinitionType", pDatabase);
}

OBQ_CTInstanceOfDevice::OBQ_CTInstanceOfDevice(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfDevice::OBQ_CTInstanceOfDevice", pDatabase);
}

OBQ_CTInstanceOfOemParameters::OBQ_CTInstanceOfOemParameters(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfOemParameters::OBQ_CTInstanceOfOemParameters", pDatabase);
}

OBQ_CTOemParameters::OBQ_CTOemParameters(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTOemParameters::OBQ_CTOemParameters", pDatabase);
}

OBQ_CTIOSymbols::OBQ_CTIOSymbols(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTIOSymbols::OBQ_CTIOSymbols", pDatabase);
}

OBQ_CBindingErrorSymbols::OBQ_CBindingErrorSymbols(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CBindingErrorSymbols::OBQ_CBindingErrorSymbols", pDatabase);
}

OBQ_CTResVKPNET::OBQ_CTResVKPNET(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResVKPNET::OBQ_CTResVKPNET", pDatabase);
}

OBQ_CTInstanceOfConnectParaForResource::OBQ_CTInstanceOfConnectParaForResource(
    CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfConnectParaForResource::OBQ_CTInstanceOfConnectParaForResource",
         pDatabase);
}

OBQ_CTDefines::OBQ_CTDefines(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTDefines::OBQ_CTDefines", pDatabase);
}

OBQ_CTResParameters::OBQ_CTResParameters(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTResParameters::OBQ_CTResParameters", pDatabase);
}

OBQ_CTDimension::OBQ_CTDimension(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTDimension::OBQ_CTDimension", pDatabase);
}

OBQ_CTFFBParameterDimension::OBQ_CTFFBParameterDimension(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTFFBParameterDimension::OBQ_CTFFBParameterDimension", pDatabase);
}

OBQ_CTArrayDimension::OBQ_CTArrayDimension(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTArrayDimension::OBQ_CTArrayDimension", pDatabase);
}

OBQ_CTInstanceOfResParameters::OBQ_CTInstanceOfResParameters(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfResParameters::OBQ_CTInstanceOfResParameters", pDatabase);
}

OBQ_CTNetworkList::OBQ_CTNetworkList(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTNetworkList::OBQ_CTNetworkList", pDatabase);
}

OBQ_CTFields::OBQ_CTFields(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTFields::OBQ_CTFields", pDatabase);
}

OBQ_CQDefinedWords::OBQ_CQDefinedWords(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQDefinedWords::OBQ_CQDefinedWords", pDatabase);
}

OBQ_CQAllResourceOfProject::OBQ_CQAllResourceOfProject(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQAllResourceOfProject::OBQ_CQAllResourceOfProject", pDatabase);
}

OBQ_CQIOSymbolsAndSymbols::OBQ_CQIOSymbolsAndSymbols(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQIOSymbolsAndSymbols::OBQ_CQIOSymbolsAndSymbols", pDatabase);
}

OBQ_CQIOSymbolsAndSymbolsAndType::OBQ_CQIOSymbolsAndSymbolsAndType(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQIOSymbolsAndSymbolsAndType::OBQ_CQIOSymbolsAndSymbolsAndType", pDatabase);
}

OBQ_CQVariableAndInstanceInfoForBrowser::OBQ_CQVariableAndInstanceInfoForBrowser(
    CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQVariableAndInstanceInfoForBrowser::OBQ_CQVariableAndInstanceInfoForBrowser",
         pDatabase);
}

OBQ_CQSymbolsForProject::OBQ_CQSymbolsForProject(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CQSymbolsForProject::OBQ_CQSymbolsForProject", pDatabase);
}

OBQ_CTInstanceOfExportedVarNetPara::OBQ_CTInstanceOfExportedVarNetPara(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTInstanceOfExportedVarNetPara::OBQ_CTInstanceOfExportedVarNetPara", pDatabase);
}

OBQ_CTExportedBindingVars::OBQ_CTExportedBindingVars(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTExportedBindingVars::OBQ_CTExportedBindingVars", pDatabase);
}

OBQ_CTExportedBindingGroups::OBQ_CTExportedBindingGroups(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTExportedBindingGroups::OBQ_CTExportedBindingGroups", pDatabase);
}

OBQ_CTImportedBindingVars::OBQ_CTImportedBindingVars(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTImportedBindingVars::OBQ_CTImportedBindingVars", pDatabase);
}

OBQ_CTImportedBindingGroups::OBQ_CTImportedBindingGroups(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTImportedBindingGroups::OBQ_CTImportedBindingGroups", pDatabase);
}

OBQTIOPolymorphicChannels::OBQTIOPolymorphicChannels(CDaoDatabase* pDatabase)
    : OBQ_CGrid(pDatabase) {
  Record(this, "OBQTIOPolymorphicChannels::OBQTIOPolymorphicChannels", pDatabase);
}

OBQ_CElemType::OBQ_CElemType(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CElemType::OBQ_CElemType", pDatabase);
}
