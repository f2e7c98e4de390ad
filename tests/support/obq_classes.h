// The 62 OBQ classes whose default-constructor closure the module exports, with the
// arguments that each closure passes to the class's constructor, written as the OBQ
// stand-in records them (workbench/obq/obq_calls.h).
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "workbench/obq/obq.h"

namespace tarvel::testing {

struct ObqClass {
  std::string name;
  const std::type_info* type;
  size_t size;
  size_t align;
  const char* arguments;  ///< what the constructor is called with
};

template <class T>
ObqClass Obq(const char* arguments) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  ObqClass c{name != nullptr ? name : typeid(T).name(), &typeid(T), sizeof(T), alignof(T),
             arguments};
  free(name);
  return c;
}

inline std::vector<ObqClass> ObqClasses() {
  return {
      // The five whose constructor takes more than a database pointer.
      Obq<OBQ_CGrid>("null, null"),
      Obq<OBQ_CTIODevice>("null, null"),
      Obq<OBQ_CVarByProg>("null, 0, null"),
      Obq<OBQ_CFbParam>("null, \"FB\", 0, null, 0"),
      Obq<OBQ_CDataServer>("1"),
      // The 57 whose constructor takes a database pointer, passed as null.
      Obq<OBQ_CTProject>("null"),
      Obq<OBQ_CTConfiguration>("null"),
      Obq<OBQ_CTResource>("null"),
      Obq<OBQ_CTGroup>("null"),
      Obq<OBQ_CTPOU>("null"),
      Obq<OBQ_CTResourceLinks>("null"),
      Obq<OBQ_CTPrograms>("null"),
      Obq<OBQ_CTSymbols>("null"),
      Obq<OBQ_CTFunctionBlocks>("null"),
      Obq<OBQ_CTFunctions>("null"),
      Obq<OBQ_CTLanguage>("null"),
      Obq<OBQ_CQParameterOfFFB>("null"),
      Obq<OBQ_CTResourceProperties>("null"),
      Obq<OBQ_CTCodeForResource>("null"),
      Obq<OBQ_CTTarget>("null"),
      Obq<OBQ_CTNetwork>("null"),
      Obq<OBQ_CTDPMNetwork>("null"),
      Obq<OBQ_CTConnections>("null"),
      Obq<OBQ_CTNetParameters>("null"),
      Obq<OBQ_CTInstanceOfNetParameters>("null"),
      Obq<OBQ_CTConnectPara>("null"),
      Obq<OBQ_CTInstanceOfConnectPara>("null"),
      Obq<OBQ_CTResNetParameters>("null"),
      Obq<OBQ_CTInstanceOfResNetPara>("null"),
      Obq<OBQ_CTExchangeData>("null"),
      Obq<OBQ_CTVarNetParameters>("null"),
      Obq<OBQ_CTInstanceOfVarNetPara>("null"),
      Obq<OBQ_CTDefinitionType>("null"),
      Obq<OBQ_CTInstanceOfDevice>("null"),
      Obq<OBQ_CTInstanceOfOemParameters>("null"),
      Obq<OBQ_CTOemParameters>("null"),
      Obq<OBQ_CTIOSymbols>("null"),
      Obq<OBQ_CBindingErrorSymbols>("null"),
      Obq<OBQ_CTResVKPNET>("null"),
      Obq<OBQ_CTInstanceOfConnectParaForResource>("null"),
      Obq<OBQ_CTDefines>("null"),
      Obq<OBQ_CTResParameters>("null"),
      Obq<OBQ_CTDimension>("null"),
      Obq<OBQ_CTFFBParameterDimension>("null"),
      Obq<OBQ_CTArrayDimension>("null"),
      Obq<OBQ_CTInstanceOfResParameters>("null"),
      Obq<OBQ_CTNetworkList>("null"),
      Obq<OBQ_CTFields>("null"),
      Obq<OBQ_CQDefinedWords>("null"),
      Obq<OBQ_CTLibraries>("null"),
      Obq<OBQ_CQAllResourceOfProject>("null"),
      Obq<OBQ_CQIOSymbolsAndSymbols>("null"),
      Obq<OBQ_CQIOSymbolsAndSymbolsAndType>("null"),
      Obq<OBQ_CQVariableAndInstanceInfoForBrowser>("null"),
      Obq<OBQ_CQSymbolsForProject>("null"),
      Obq<OBQ_CTInstanceOfExportedVarNetPara>("null"),
      Obq<OBQ_CTExportedBindingVars>("null"),
      Obq<OBQ_CTExportedBindingGroups>("null"),
      Obq<OBQ_CTImportedBindingVars>("null"),
      Obq<OBQ_CTImportedBindingGroups>("null"),
      Obq<OBQTIOPolymorphicChannels>("null"),
      Obq<OBQ_CElemType>("null"),
  };
}

/// The closure of class `name` by the naming rule of print_module.h, demangled.
inline std::string ObqClosureName(const std::string& name) {
  return "tarvel::DefaultConstructorClosure(" + name + "*)";
}

/// The same, as the symbol that dlsym finds.
inline std::string ObqClosureSymbol(const std::string& name) {
  return "_ZN6tarvel25DefaultConstructorClosureEP" + std::to_string(name.size()) + name;
}

}  // namespace tarvel::testing
