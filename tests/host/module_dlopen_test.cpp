// The module as a host sees it: loaded with dlopen, entry points found by name, its
// runtime class known while it is loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/object.h"
#include "support_host/module_host.h"

namespace {

using tarvel::testing::ModuleHost;

TEST(HostModule, EntryPointsAreFoundByName) {
  ModuleHost host;
  EXPECT_NE(host.Load, nullptr);
  EXPECT_NE(host.Release, nullptr);
}

TEST(HostModule, RuntimeClassIsKnownWhileLoaded) {
  // Holds only if nothing else in the process has the module loaded, because the class stays
  // registered for as long as the library does.
  EXPECT_EQ(CRuntimeClass::FromName("RV_CPrnJob"), nullptr);
  {
    ModuleHost host;
    CRuntimeClass* cls = CRuntimeClass::FromName("RV_CPrnJob");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->m_wSchema, 0xFFFFu);
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CObject));
    CObject* job = CRuntimeClass::CreateObject("RV_CPrnJob");
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(job->IsKindOf(cls));
    EXPECT_STREQ(job->GetRuntimeClass()->m_lpszClassName, "RV_CPrnJob");
    // The object's destructor is code of the module, so it has to run before the scope closes and
    // unloads the library.
    delete job;
  }
  EXPECT_EQ(CRuntimeClass::FromName("RV_CPrnJob"), nullptr) << "gone after dlclose";
}

TEST(HostModule, LoadReleaseAndUnloadWithListsStillRegistered) {
  for (int round = 0; round < 3; ++round) {
    ModuleHost host;
    PrnRequest r{};
    r.nKey0 = round;
    for (int pou = 0; pou < 20; ++pou) {
      r.lPouId = pou;
      EXPECT_EQ(host.Load(&r), 1);
    }
    // Round 1 releases twice in a row, so the second call runs with the twenty loads already
    // released.
    if (round == 1) host.Release();
    host.Release();
    for (int pou = 0; pou < 5; ++pou) {
      r.lPouId = pou;
      host.Load(&r);
    }
    // Unloaded with five lists registered: the sanitizer build checks nothing leaks.
  }
}

TEST(HostModule, ReservedBytesAreLeftAlone) {
  ModuleHost host;
  alignas(PrnRequest) unsigned char raw[sizeof(PrnRequest)];
  // The pattern gives the whole request, padding included, a known value, so a write by either
  // call shows in the final comparison. Only the path must be a real pointer, since 0x5A bytes
  // would not point at a string.
  memset(raw, 0x5A, sizeof raw);
  const char* path = "none.st";
  memcpy(raw + offsetof(PrnRequest, strSourcePath), &path, sizeof path);
  unsigned char before[sizeof raw];
  memcpy(before, raw, sizeof raw);
  EXPECT_EQ(host.Load(reinterpret_cast<PrnRequest*>(raw)), 1);
  host.Release();
  EXPECT_EQ(memcmp(before, raw, sizeof raw), 0);
}

}  // namespace
