// The OBQ project-database class members that the module exports besides its entry points
// (see print_module.h): the inline members of the OBQ declarations, compiled and exported
// here, and the default-constructor closure of each of the 62 classes.
#define TARVEL_OBQ_EXPORT_INLINES
#include <new>

#include "workbench/obq/obq.h"

#define TARVEL_OBQ_CLOSURE __attribute__((visibility("default")))

namespace tarvel {
namespace {

// The closures construct with the default arguments of the class's declaration.
template <class T>
void Construct(T* pStorage) {
  new (pStorage) T();
}

}  // namespace

TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CGrid* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTIODevice* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CVarByProg* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CFbParam* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CDataServer* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTProject* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTConfiguration* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResource* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTGroup* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTPOU* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResourceLinks* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTPrograms* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTSymbols* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTFunctionBlocks* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTFunctions* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTLanguage* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQParameterOfFFB* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResourceProperties* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTCodeForResource* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTTarget* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTNetwork* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTDPMNetwork* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTConnections* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTNetParameters* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfNetParameters* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTConnectPara* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfConnectPara* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResNetParameters* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfResNetPara* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTExchangeData* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTVarNetParameters* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfVarNetPara* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTDefinitionType* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfDevice* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfOemParameters* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTOemParameters* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTIOSymbols* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CBindingErrorSymbols* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResVKPNET* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfConnectParaForResource* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTDefines* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTResParameters* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTDimension* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTFFBParameterDimension* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTArrayDimension* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfResParameters* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTNetworkList* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTFields* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQDefinedWords* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTLibraries* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQAllResourceOfProject* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQIOSymbolsAndSymbols* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQIOSymbolsAndSymbolsAndType* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQVariableAndInstanceInfoForBrowser* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CQSymbolsForProject* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTInstanceOfExportedVarNetPara* p) {
  Construct(p);
}
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTExportedBindingVars* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTExportedBindingGroups* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTImportedBindingVars* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CTImportedBindingGroups* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQTIOPolymorphicChannels* p) { Construct(p); }
TARVEL_OBQ_CLOSURE void DefaultConstructorClosure(OBQ_CElemType* p) { Construct(p); }

}  // namespace tarvel
