// Run-time classes, dynamic creation and the class registry of extension modules.
#include "platform/object.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace {

class CWidget : public CObject {
  DECLARE_DYNCREATE(CWidget)
 public:
  // A value other than 0 shows that CreateObject ran the constructor and did not just hand out
  // zeroed memory.
  int m_n = 7;
};
IMPLEMENT_DYNCREATE(CWidget, CObject)

class CGadget : public CWidget {
  DECLARE_DYNAMIC(CGadget)
};
// The DYNAMIC macros give run-time type information but no way to create an object by class, so
// CreateObject returns null for CGadget although it has a default constructor.
IMPLEMENT_DYNAMIC(CGadget, CWidget)

TEST(PlatformObject, RuntimeClassAndKinds) {
  CGadget g;
  EXPECT_STREQ(g.GetRuntimeClass()->m_lpszClassName, "CGadget");
  EXPECT_TRUE(g.IsKindOf(RUNTIME_CLASS(CWidget)));
  EXPECT_TRUE(g.IsKindOf(RUNTIME_CLASS(CObject)));
  CWidget w;
  EXPECT_FALSE(w.IsKindOf(RUNTIME_CLASS(CGadget)));
  // In MFC the schema 0xFFFF marks a class that does not support serialization.
  EXPECT_EQ(RUNTIME_CLASS(CWidget)->m_wSchema, 0xFFFFu);
  EXPECT_EQ(RUNTIME_CLASS(CGadget)->CreateObject(), nullptr) << "no dynamic creation";
}

TEST(PlatformObject, ModuleClassesAreFoundOnlyWhileRegistered) {
  AFX_EXTENSION_MODULE state = {FALSE, nullptr, nullptr};
  AfxAddModuleClass(state, RUNTIME_CLASS(CWidget));
  AfxAddModuleClass(state, RUNTIME_CLASS(CWidget));  // twice is harmless
  EXPECT_EQ(CRuntimeClass::FromName("CWidget"), nullptr);
  EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
  // The handle only has to be non-null here, so the address of state serves; the null handle above
  // is refused.
  ASSERT_TRUE(AfxInitExtensionModule(state, reinterpret_cast<HMODULE>(&state)));
  // The pointer is not kept: constructing the object makes the module's classes visible to
  // FromName, and AfxTermExtensionModule takes them out again.
  new CDynLinkLibrary(state);
  EXPECT_EQ(CRuntimeClass::FromName("CWidget"), RUNTIME_CLASS(CWidget));
  CObject* o = CRuntimeClass::CreateObject("CWidget");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CWidget)));
  EXPECT_EQ(static_cast<CWidget*>(o)->m_n, 7);
  delete o;
  AfxTermExtensionModule(state);
  EXPECT_EQ(CRuntimeClass::FromName("CWidget"), nullptr);
  EXPECT_NE(CRuntimeClass::FromName("CFileException"), nullptr) << "platform classes stay";
}

TEST(PlatformException, ThrownByPointerAndDeleted) {
  try {
    AfxThrowFileException(CFileException::fileNotFound, 2, "/x/y.st");
    // Reached only if the throwing function returns.
    FAIL();
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    char text[128];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_NE(std::string(text).find("/x/y.st"), std::string::npos);
    e->Delete();
  }
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException* e) {
    e->Delete();  // the shared object is not freed
  }
  // Throwing a second time shows that Delete left the shared exception usable. This time it is
  // caught through its base class.
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    e->Delete();
  }
}

}  // namespace
