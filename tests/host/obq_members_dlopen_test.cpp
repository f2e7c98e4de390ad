// The OBQ members of the module's export table, found with dlsym as a host finds them and
// called on objects of the OBQ stand-in, which records what reaches it. Each member is
// called through a plain function pointer with the object as first argument, which is how
// the C++ ABI passes `this` (and, before it, the address of a class result).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "support/obq_classes.h"
#include "support/shown_messages.h"
#include "support_host/module_host.h"
#include "workbench/obq/obq.h"
#include "workbench/obq/obq_calls.h"

namespace {

using tarvel::obq::DescribePointer;
using tarvel::testing::ModuleHost;
using CallList = std::vector<std::pair<const void*, std::string>>;

// Turns the library's records into pairs that compare with ==. Taking the calls also empties the
// record, so tests call this and drop the result just before the step they want to observe.
CallList TakeCalls() {
  CallList out;
  for (auto& c : tarvel::obq::TakeCalls()) out.emplace_back(c.object, std::move(c.text));
  return out;
}

// Heap storage of `size` bytes aligned to `align`, filled with a pattern, never constructed.
class Storage {
 public:
  Storage(size_t size, size_t align)
      : m_align(static_cast<std::align_val_t>(align)), m_p(::operator new(size, m_align)) {
    // Filled with a nonzero pattern, so a closure that constructs nothing leaves no plausible
    // zeroed object behind.
    memset(m_p, 0xA5, size);
  }
  // Gives back the memory only. Whoever constructs an object in it must also destroy it, and the
  // alignment must be the one used to allocate.
  ~Storage() { ::operator delete(m_p, m_align); }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  void* get() const { return m_p; }

 private:
  // Must stay declared before m_p: members are initialised in declaration order, and the
  // allocation of m_p reads m_align.
  std::align_val_t m_align;
  void* m_p;
};

// Loads the module anew for each test, as googletest builds a fresh fixture every time. The
// message handler, the destructor hook and the remove result are not part of the fixture, so
// TearDown resets them even when an ASSERT leaves a test early; otherwise the next test would
// inherit them.
class HostObq : public ::testing::Test {
 protected:
  void SetUp() override { TakeCalls(); }
  void TearDown() override {
    tarvel::SetMessageBoxHandler(nullptr, nullptr);
    tarvel::obq::SetGridDestructorHook(nullptr);
    tarvel::obq::SetRemoveLibraryResult(TRUE);
  }

  // The cast is unchecked: Fn must match the real signature of the mangled symbol, with the object
  // pointer written out as first argument. Tests compare the result with null before calling it.
  template <class Fn>
  Fn Member(const char* symbol) {
    return reinterpret_cast<Fn>(m_host.Symbol(symbol));
  }

  ModuleHost m_host;
};

TEST_F(HostObq, EachClosureConstructsItsClassWithTheDefaultArguments) {
  const auto classes = tarvel::testing::ObqClasses();
  ASSERT_EQ(classes.size(), 62u);
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    const std::string symbol = tarvel::testing::ObqClosureSymbol(c.name);
    auto closure = Member<void (*)(void*)>(symbol.c_str());
    ASSERT_NE(closure, nullptr) << symbol;
    Storage storage(c.size, c.align);
    closure(storage.get());

    // Base class constructors record themselves before the derived one, so the list may hold
    // several entries and the class's own is expected at the back.
    const CallList calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    const std::string constructor = c.name + "::" + c.name + "(";
    EXPECT_EQ(calls.back(), CallList::value_type(storage.get(), constructor + c.arguments + ")"))
        << "the class's own constructor runs last, on the storage";
    // Counts the entries that begin with the class's own constructor, as rfind from position 0
    // matches only at the start. Exactly one means the object was not constructed twice.
    int own = 0;
    for (const auto& call : calls) own += call.second.rfind(constructor, 0) == 0;
    EXPECT_EQ(own, 1);

    // Reading the storage as a CObject needs that base at offset 0. typeid then goes through the
    // virtual table and gives the class really constructed, and the virtual destructor below runs
    // that class's full destructor chain.
    CObject* object = std::launder(reinterpret_cast<CObject*>(storage.get()));
    EXPECT_TRUE(typeid(*object) == *c.type) << typeid(*object).name();
    object->~CObject();
  }
}

// What the grid destructor hook saw: whether the test's copies of the project's five strings
// still shared their characters with the members, and a control pair that does.
struct ProjectWatch {
  CString held[5];
  CString control;
  CString controlCopy;
  bool sharedAtBase[5] = {};
  bool controlShared = false;
  const OBQ_CGrid* grid = nullptr;
  int hookCalls = 0;
};
// The hook receives only the grid, so the test hands its watch over through this pointer. It must
// be set before the destructor runs.
ProjectWatch* s_watch = nullptr;

// A copy shares the characters until one side writes: writing moves them only when shared.
bool StillShared(CString& s) {
  // Writes the first character back unchanged, so the text stays equal while a shared buffer is
  // split and the address changes. The string must not be empty, and the check ends the sharing: a
  // second call on the same string would return false.
  const char* before = s.GetString();
  s.SetAt(0, s[0]);
  return s.GetString() != before;
}

void OnGridDestroyed(const OBQ_CGrid* grid) {
  ++s_watch->hookCalls;
  s_watch->grid = grid;
  // The base destructor runs after the derived class's members are destroyed, so by now each held
  // copy should be the sole owner of its characters and stay at the same address.
  for (int i = 0; i < 5; ++i) s_watch->sharedAtBase[i] = StillShared(s_watch->held[i]);
  s_watch->controlShared = StillShared(s_watch->control);
}

TEST_F(HostObq, ProjectDestructorReleasesItsStringsThenRunsTheGridDestructor) {
  // D1 is the complete-object destructor: it destroys the project and its bases but does not free
  // the memory, which is why the project is built in a Storage and not with plain new.
  auto destroy = Member<void (*)(OBQ_CTProject*)>("_ZN13OBQ_CTProjectD1Ev");
  ASSERT_NE(destroy, nullptr);
  Storage storage(sizeof(OBQ_CTProject), alignof(OBQ_CTProject));
  OBQ_CTProject* project = new (storage.get()) OBQ_CTProject;
  CString* members[5] = {&project->m_strName, &project->m_strPath, &project->m_strDescription,
                         &project->m_strAuthor, &project->m_strVersion};
  ProjectWatch watch;
  s_watch = &watch;
  for (int i = 0; i < 5; ++i) {
    *members[i] = CString("member ") + static_cast<char>('1' + i);
    // The copy shares its buffer with the member, giving two owners. For i = 0 both hold "member
    // 1"; when the destructor drops the member, the copy is left alone with it.
    watch.held[i] = *members[i];
  }
  watch.control = "control";
  watch.controlCopy = watch.control;
  tarvel::obq::SetGridDestructorHook(&OnGridDestroyed);
  // Drops the calls recorded while the project was constructed, so that only the destructor's
  // remain.
  TakeCalls();

  destroy(project);

  EXPECT_EQ(TakeCalls(), (CallList{{storage.get(), "OBQ_CGrid::~OBQ_CGrid()"}}))
      << "the grid destructor runs once, and nothing else of the library";
  EXPECT_EQ(watch.hookCalls, 1);
  EXPECT_EQ(watch.grid, storage.get());
  EXPECT_TRUE(watch.controlShared) << "the sharing check sees a shared string";
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(watch.sharedAtBase[i]) << "released before the grid destructor";
    EXPECT_EQ(watch.held[i], CString("member ") + static_cast<char>('1' + i));
  }
  // `watch` is a local, so the pointer must not outlive this test.
  s_watch = nullptr;
}

// Calls the assignment through its exported address and expects three things: the returned
// reference is the target, exactly one call was recorded, and it was made on the target. For the
// POU that call reads `OBQ_CTPOU::_copyFrom(`, the source's address, then `, 1)`.
template <class T>
void ExpectAssignmentCopiesThroughCopyFrom(T& (*assign)(T*, const T&), const std::string& member,
                                           const std::string& flags) {
  T target;
  T source;
  TakeCalls();
  T& result = assign(&target, source);
  EXPECT_EQ(&result, &target);
  EXPECT_EQ(TakeCalls(),
            (CallList{{&target, member + "(" + DescribePointer(&source) + ", " + flags + ")"}}));
}

TEST_F(HostObq, AssignmentsCopyThroughCopyFromWithTheirFlags) {
  auto assignProject =
      Member<OBQ_CTProject& (*)(OBQ_CTProject*, const OBQ_CTProject&)>("_ZN13OBQ_CTProjectaSERKS_");
  auto assignPou = Member<OBQ_CTPOU& (*)(OBQ_CTPOU*, const OBQ_CTPOU&)>("_ZN9OBQ_CTPOUaSERKS_");
  ASSERT_NE(assignProject, nullptr);
  ASSERT_NE(assignPou, nullptr);
  {
    SCOPED_TRACE("project");
    ExpectAssignmentCopiesThroughCopyFrom(assignProject, "OBQ_CTProject::_copyFrom", "true, true");
  }
  {
    SCOPED_TRACE("POU");
    ExpectAssignmentCopiesThroughCopyFrom(assignPou, "OBQ_CTPOU::_copyFrom", "1");
  }
}

// Counts destructions in an int outside the object, because the exception itself may be gone when
// the test looks.
class CountedDaoException : public CDaoException {
 public:
  explicit CountedDaoException(int* destroyed) : m_destroyed(destroyed) {}
  ~CountedDaoException() override { ++*m_destroyed; }
  int* m_destroyed;
};

TEST_F(HostObq, ProcessExceptionShowsTheDescriptionOnceAndDeletesTheException) {
  auto process = Member<void (*)(const OBQ_CTPOU*, CDaoException&)>(
      "_ZNK9OBQ_CTPOU17_processExceptionER13CDaoException");
  ASSERT_NE(process, nullptr);
  struct Row {
    const char* what;
    bool withInfo;
    const char* description;
    BOOL autoDelete;
    const char* shown;
    int destroyed;
  } rows[] = {
      {"the description, then the exception is deleted", true, "Record is deleted.", TRUE,
       "Record is deleted.", 1},
      {"an empty description is shown as it is", true, "", TRUE, "", 1},
      {"no error information: a fixed text, and still deleted", false, nullptr, TRUE,
       tarvel::obq::kNoErrorInformationText, 1},
      {"an exception that does not delete itself is left to its owner", true, "Disk full.", FALSE,
       "Disk full.", 0},
  };
  const OBQ_CTPOU pou;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tarvel::testing::ShownMessages shown;
    tarvel::SetMessageBoxHandler(&tarvel::testing::RecordMessageBox, &shown);
    int destroyed = 0;
    CountedDaoException* e = new CountedDaoException(&destroyed);
    // In MFC this flag decides whether Delete() frees the exception, so the last row expects the
    // object to survive.
    e->m_bAutoDelete = row.autoDelete;
    if (row.withInfo) {
      // The exception owns this record and frees it in its destructor, so the test never deletes
      // it.
      e->m_pErrorInfo = new CDaoErrorInfo;
      e->m_pErrorInfo->m_lErrorCode = 3167;
      e->m_pErrorInfo->m_strDescription = row.description;
    }
    TakeCalls();
    process(&pou, *e);  // the sanitizer build checks nothing leaks and nothing is freed twice
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.text, row.shown);
    EXPECT_EQ(shown.type, MB_OK);
    EXPECT_EQ(shown.help, 0u);
    EXPECT_EQ(destroyed, row.destroyed);
    EXPECT_TRUE(TakeCalls().empty()) << "nothing of the library is called";
    // From the call on, `e` may dangle; only the counter tells whether it still exists and is the
    // test's to delete.
    if (destroyed == 0) delete e;
  }
}

TEST_F(HostObq, DataServerMembersReadAndWriteTheServer) {
  auto getPath = Member<CString (*)(OBQ_CDataServer*)>("_ZN15OBQ_CDataServer16DsGetProjectPathEv");
  auto setPath = Member<void (*)(OBQ_CDataServer*, CString)>(
      "_ZN15OBQ_CDataServer16DsSetProjectPathE7CString");
  auto getFlags =
      Member<WORD (*)(OBQ_CDataServer*)>("_ZN15OBQ_CDataServer22DsGetDBConnectionFlagsEv");
  auto getConnection =
      Member<CObject* (*)(OBQ_CDataServer*)>("_ZN15OBQ_CDataServer17DsGetDBConnectionEv");
  using GetList = CStringList* (*)(OBQ_CDataServer*);
  auto blocks = Member<GetList>("_ZN15OBQ_CDataServer33DsGetListCFunctionBlocksToDisableEv");
  auto functions = Member<GetList>("_ZN15OBQ_CDataServer28DsGetListCFunctionsToDisableEv");
  auto structures = Member<GetList>("_ZN15OBQ_CDataServer28DsGetListStructuresToDisableEv");
  // Checks all seven addresses before the first call, since a null one would crash the test
  // instead of failing it.
  for (void* p : {reinterpret_cast<void*>(getPath), reinterpret_cast<void*>(setPath),
                  reinterpret_cast<void*>(getFlags), reinterpret_cast<void*>(getConnection),
                  reinterpret_cast<void*>(blocks), reinterpret_cast<void*>(functions),
                  reinterpret_cast<void*>(structures)}) {
    ASSERT_NE(p, nullptr);
  }

  OBQ_CDataServer server;
  CDaoDatabase database;
  server.m_pDBConnection = &database;
  server.m_wDBConnectionFlags = 0xFFFF;
  server.m_strProjectPath = "C:\\Projects\\Line 4";
  TakeCalls();

  CString path = getPath(&server);
  EXPECT_EQ(path, "C:\\Projects\\Line 4");
  path += "\\changed";
  EXPECT_EQ(server.m_strProjectPath, "C:\\Projects\\Line 4") << "a copy";
  setPath(&server, CString("D:\\Other"));
  EXPECT_EQ(server.m_strProjectPath, "D:\\Other");
  setPath(&server, CString());
  EXPECT_EQ(server.m_strProjectPath, "");

  EXPECT_EQ(getFlags(&server), 0xFFFF) << "all 16 bits";
  server.m_wDBConnectionFlags = 0x8001;
  EXPECT_EQ(getFlags(&server), 0x8001);

  EXPECT_EQ(getConnection(&server), &database);
  server.m_pDBConnection = nullptr;
  EXPECT_EQ(getConnection(&server), nullptr);

  EXPECT_EQ(blocks(&server), &server.m_listCFunctionBlocksToDisable);
  EXPECT_EQ(functions(&server), &server.m_listCFunctionsToDisable);
  EXPECT_EQ(structures(&server), &server.m_listStructuresToDisable);
  // Adding through the returned pointer reaches the server's own list, while the functions list
  // stays empty, so the two members do not hand out the same list.
  blocks(&server)->AddTail("FB_Legacy");
  ASSERT_EQ(server.m_listCFunctionBlocksToDisable.GetCount(), 1);
  EXPECT_TRUE(server.m_listCFunctionsToDisable.IsEmpty());

  EXPECT_TRUE(TakeCalls().empty()) << "these members call nothing of the library";
}

TEST_F(HostObq, RemoveLibraryJoinsFolderAndFileNameAndPassesTheResultOn) {
  auto removeLibrary = Member<int (*)(OBQ_CDataServer*, const OBQ_CTLibraries&)>(
      "_ZN15OBQ_CDataServer15DsRemoveLibraryERK15OBQ_CTLibraries");
  ASSERT_NE(removeLibrary, nullptr);
  struct Row {
    const char* what;
    const char* name;    // declared first
    const char* folder;  // declared after it
    int result;          // what the library answers
    const char* path;    // what it is asked
  } rows[] = {
      {"folder, backslash, file name", "Standard.lib", "C:\\Libs", TRUE, "C:\\Libs\\Standard.lib"},
      {"a failure passes through", "Missing.lib", "C:\\Libs", FALSE, "C:\\Libs\\Missing.lib"},
      {"any other answer too", "A.lib", "C:\\Libs", -3, "C:\\Libs\\A.lib"},
      {"empty members still give the backslash", "", "", TRUE, "\\"},
      {"a folder ending in a backslash is taken as it is", "A.lib", "C:\\", TRUE, "C:\\\\A.lib"},
  };
  OBQ_CDataServer server;
  OBQ_CTLibraries library;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    library.m_strLibraryName = row.name;
    library.m_strLibraryPath = row.folder;
    // Set for each row, so the value returned can be traced to the library. The -3 shows that the
    // answer is not reduced to TRUE or FALSE.
    tarvel::obq::SetRemoveLibraryResult(row.result);
    TakeCalls();
    EXPECT_EQ(removeLibrary(&server, library), row.result);
    // One call, on the server, with folder, backslash and name joined without any tidying: "C:\"
    // and "A.lib" give two backslashes in a row, and two empty members give a single one.
    EXPECT_EQ(TakeCalls(), (CallList{{&server, std::string("OBQ_CDataServer::DsRemoveLibrary(\"") +
                                                   row.path + "\")"}}));
    EXPECT_EQ(library.m_strLibraryName, row.name) << "the record is left as it was";
    EXPECT_EQ(library.m_strLibraryPath, row.folder);
  }
}

}  // namespace
