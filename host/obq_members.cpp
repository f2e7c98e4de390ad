// The OBQ project-database class members that the module exports besides its entry points
// (see print_module.h): the inline members of the OBQ declarations, compiled and exported
// here, and the default-constructor closure of each of the 62 classes.
#define TARVEL_OBQ_EXPORT_INLINES
#include <new>

#include "workbench/obq/obq.h"

namespace tarvel {

// Each closure constructs in place with the default arguments of the class's declaration.
#define TARVEL_OBQ_CLOSURE(C) \
  __attribute__((visibility("default"))) void DefaultConstructorClosure(C* p) { new (p) C(); }

TARVEL_OBQ_CLOSURE(OBQ_CGrid)
TARVEL_OBQ_CLOSURE(OBQ_CTIODevice)
TARVEL_OBQ_CLOSURE(OBQ_CVarByProg)
TARVEL_OBQ_CLOSURE(OBQ_CFbParam)
TARVEL_OBQ_CLOSURE(OBQ_CDataServer)
TARVEL_OBQ_CLOSURE(OBQ_CTProject)
TARVEL_OBQ_CLOSURE(OBQ_CTPOU)
TARVEL_OBQ_CLOSURE(OBQ_CTLibraries)
TARVEL_OBQ_PLAIN_TABLES(TARVEL_OBQ_CLOSURE)

}  // namespace tarvel
