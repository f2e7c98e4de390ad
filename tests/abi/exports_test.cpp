// The module's export table: read from its dynamic symbol table with nm, demangled, and
// compared with the names it must export: the four entry points, the twelve OBQ members
// and the 62 default-constructor closures. Nothing missing, nothing extra, nothing twice.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/obq_classes.h"

namespace {

std::string Demangle(const std::string& symbol) {
  int status = 0;
  char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  if (name == nullptr) return symbol;  // a C name
  std::string out = name;
  free(name);
  return out;
}

// The demangled names of the defined dynamic symbols of `path`, sorted, repeats kept.
std::vector<std::string> DefinedExports(const std::string& path) {
  std::vector<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "'";
  FILE* nm = popen(command.c_str(), "r");
  if (nm == nullptr) return names;
  char line[4096];
  while (fgets(line, sizeof line, nm) != nullptr) {
    char type = 0;
    char symbol[4000];
    // "<address> <type> <name>"
    if (sscanf(line, "%*s %c %3999s", &type, symbol) != 2) continue;
    names.push_back(Demangle(symbol));
  }
  EXPECT_EQ(pclose(nm), 0) << command;
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AbiExports, ExactlyTheEntryPointsAndTheObqMembers) {
  std::vector<std::string> expected = {
      "KWPrnLoad",
      "KWPrnRelease",
      "KWPrnGetNbFolio",
      "KWPrnDrawFolio",
      "OBQ_CTProject::~OBQ_CTProject()",
      "OBQ_CTProject::operator=(OBQ_CTProject const&)",
      "OBQ_CTPOU::operator=(OBQ_CTPOU const&)",
      "OBQ_CTPOU::_processException(CDaoException&) const",
      "OBQ_CDataServer::DsGetProjectPath()",
      "OBQ_CDataServer::DsSetProjectPath(CString)",
      "OBQ_CDataServer::DsGetDBConnectionFlags()",
      "OBQ_CDataServer::DsGetDBConnection()",
      "OBQ_CDataServer::DsGetListCFunctionBlocksToDisable()",
      "OBQ_CDataServer::DsGetListCFunctionsToDisable()",
      "OBQ_CDataServer::DsGetListStructuresToDisable()",
      "OBQ_CDataServer::DsRemoveLibrary(OBQ_CTLibraries const&)",
  };
  for (const auto& c : tarvel::testing::ObqClasses()) {
    expected.push_back(tarvel::testing::ObqClosureName(c.name));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 78u);
  ASSERT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end());

  const std::vector<std::string> exported = DefinedExports(TARVEL_MODULE_PATH);
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                      std::back_inserter(missing));
  std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  auto joined = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& n : v) s += "\n  " + n;
    return s;
  };
  EXPECT_TRUE(missing.empty()) << "missing exports:" << joined(missing);
  EXPECT_TRUE(extra.empty()) << "unexpected exports (or one exported twice):" << joined(extra);
}

}  // namespace
