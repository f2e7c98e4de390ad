// The OBQ stand-in: the members that the project-database library exports, each recording
// what it was called with.
#include "workbench/obq/obq.h"

#include <cstdio>
#include <string>
#include <vector>

#include "workbench/obq/obq_calls.h"

namespace tarvel::obq {
namespace {

// Stands in for the library by noting calls instead of working on a database. The constructors and
// members pass their name and arguments to Record, which makes one line of text and appends it,
// with the object's address, to the list in State; TakeCalls hands that list over. State also
// holds the two things a test can set beforehand: the answer of DsRemoveLibrary and a hook for the
// grid's destructor.
struct State {
  std::vector<Call> calls;
  int removeLibraryResult = TRUE;
  GridDestructorHook gridDestructorHook = nullptr;
};

// Made on first use, so that the library has no static constructor.
State& TheState() {
  // Never freed, so that objects destroyed while the process exits can still record.
  static State* state = new State;
  return *state;
}

// Takes the database and server pointers as well: for a pointer, conversion to const void* ranks
// above conversion to bool.
std::string Describe(const void* p) { return DescribePointer(p); }
std::string Describe(const CString& s) { return "\"" + std::string(s.GetString()) + "\""; }
std::string Describe(bool b) { return b ? "true" : "false"; }
std::string Describe(int n) { return std::to_string(n); }
std::string Describe(long n) { return std::to_string(n); }

template <class... Args>
void Record(const void* object, const char* member, const Args&... args) {
  std::string text = member;
  text += '(';
  // Empty before the first argument and ", " from then on, so "M" with 5 and true gives M(5,
  // true). Without arguments it stays unused and the text is M().
  [[maybe_unused]] const char* separator = "";
  ((text += separator, text += Describe(args), separator = ", "), ...);
  text += ')';
  TheState().calls.push_back(Call{object, std::move(text)});
}

}  // namespace

// The swap leaves the shared list empty, so the next call returns only what was recorded since.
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

// The hook runs before the entry is made, so calls it causes are listed ahead of the destructor's.
// By then the derived class's part is already destroyed, and only the OBQ_CGrid part may be used.
OBQ_CGrid::~OBQ_CGrid() {
  if (auto hook = tarvel::obq::TheState().gridDestructorHook) hook(this);
  Record(this, "OBQ_CGrid::~OBQ_CGrid");
}

// The base constructor records first, so making one object leaves two calls: OBQ_CGrid's with a
// null server, then this one. The other derived classes do the same.
OBQ_CTLibraries::OBQ_CTLibraries(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTLibraries::OBQ_CTLibraries", pDatabase);
}

OBQ_CDataServer::OBQ_CDataServer(int nMode) {
  Record(this, "OBQ_CDataServer::OBQ_CDataServer", nMode);
}

OBQ_CDataServer::~OBQ_CDataServer() = default;

// The inline overload for an OBQ_CTLibraries ends here too: folder C:\libs and name a.lib are
// recorded as "C:\libs\a.lib". The answer is TRUE until a test sets another.
int OBQ_CDataServer::DsRemoveLibrary(const CString& strLibrary) {
  Record(this, "OBQ_CDataServer::DsRemoveLibrary", strLibrary);
  return tarvel::obq::TheState().removeLibraryResult;
}

OBQ_CTProject::OBQ_CTProject(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTProject::OBQ_CTProject", pDatabase);
}

// Copies no fields, so the target of an assignment keeps its values. The source is passed as an
// address to be recorded as a pointer; operator= shows up with true, true.
void OBQ_CTProject::_copyFrom(const OBQ_CTProject& source, bool bWithKey, bool bWithFields) {
  Record(this, "OBQ_CTProject::_copyFrom", static_cast<const void*>(&source), bWithKey,
         bWithFields);
}

OBQ_CTPOU::OBQ_CTPOU(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) {
  Record(this, "OBQ_CTPOU::OBQ_CTPOU", pDatabase);
}

// Recorded with mode 1 when it comes from operator=; the fields stay as they were here as well.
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

// The name is made from the class itself, as in "OBQ_CTGroup::OBQ_CTGroup". The header declares
// its classes from the same list, so a name added there gets both its declaration and this
// constructor.
#define TARVEL_OBQ_DEFINE_PLAIN_TABLE(C) \
  C::C(CDaoDatabase* pDatabase) : OBQ_CGrid(pDatabase) { Record(this, #C "::" #C, pDatabase); }
TARVEL_OBQ_PLAIN_TABLES(TARVEL_OBQ_DEFINE_PLAIN_TABLE)
