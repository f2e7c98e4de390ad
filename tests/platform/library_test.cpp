// LoadLibraryA, GetProcAddress and FreeLibrary: which file a name finds, and that a library
// nobody else holds is gone after FreeLibrary.
#include "platform/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::EnvGuard;
using tarvel::testing::TempDir;

// kFakeDir and kWithoutCheckDir are folders that each hold a libYTE.so; kStandIn is the path of a
// library file itself. All three come from macros that must be defined when this test is compiled.
const std::string kFakeDir = TARVEL_FAKE_YTE_DIR;
const std::string kWithoutCheckDir = TARVEL_YTE_WITHOUT_CHECK_DIR;
const std::string kStandIn = TARVEL_YTE_STAND_IN;

// The file a handle was loaded from, found through one of its functions.
std::string FileOf(HMODULE h, const char* function) {
  FARPROC f = GetProcAddress(h, function);
  Dl_info info{};
  if (f == nullptr || dladdr(reinterpret_cast<void*>(f), &info) == 0) return "<none>";
  return std::filesystem::canonical(info.dli_fname).string();
}

// RTLD_NOLOAD yields a handle only if the library is already in the process. A hit raises its
// count, so dlclose takes that back; otherwise the probe itself would keep the library loaded.
bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

TEST(PlatformLibrary, NamesAreLookedForInKnownFoldersOnly) {
  TempDir empty;
  const std::string fake = std::filesystem::canonical(kFakeDir + "/libYTE.so").string();
  const std::string without = std::filesystem::canonical(kWithoutCheckDir + "/libYTE.so").string();
  const std::string standIn = std::filesystem::canonical(kStandIn).string();
  // A marker of its own, because the table tests an unset variable and an empty one as separate
  // rows.
  const std::string kUnset = "<unset>";
  struct Row {
    const char* what;
    std::string libraryPath;  // TARVEL_LIBRARY_PATH, or kUnset
    std::string name;
    std::string file;  // "" when nothing is loaded
    const char* function;
  } rows[] = {
      {"unset: the folder of the platform library", kUnset, "YTE", standIn,
       "YTEGetPOUEnteredAttributes"},
      {"empty counts as unset", "", "YTE", standIn, "YTEGetPOUEnteredAttributes"},
      {"the first folder that holds it", empty.path() + ":" + kFakeDir + ":" + kWithoutCheckDir,
       "YTE", fake, "YTEIsValidPOUSourcePassword"},
      {"empty entries are passed over",
       "::" + empty.path() + ":" + kWithoutCheckDir + ":" + kFakeDir, "YTE", without,
       "YTEGetPOUEnteredAttributes"},
      {"a trailing .dll is dropped", kFakeDir, "YTE.DLL", fake, "YTEIsValidPOUSourcePassword"},
      {"a name ending in .so is the file name", kFakeDir, "libYTE.so", fake,
       "YTEIsValidPOUSourcePassword"},
      {"no folder holds it", empty.path(), "YTE", "", nullptr},
      {"a path is used as it stands", empty.path(), kFakeDir + "/libYTE.so", fake,
       "YTEIsValidPOUSourcePassword"},
      {"a path to nothing", kFakeDir, empty.File("libYTE.so"), "", nullptr},
      {"empty name", kFakeDir, "", "", nullptr},
  };
  EnvGuard libraryPath("TARVEL_LIBRARY_PATH");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    libraryPath.Set(row.libraryPath == kUnset ? nullptr : row.libraryPath.c_str());
    HMODULE h = LoadLibraryA(row.name.c_str());
    if (row.file.empty()) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    ASSERT_NE(h, nullptr);
    // The file is asked for while the handle is still held. Freeing in each row matters beyond
    // this test: the unload test below needs libYTE.so not to be loaded when it starts.
    EXPECT_EQ(FileOf(h, row.function), row.file);
    EXPECT_TRUE(FreeLibrary(h));
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST(PlatformLibrary, TheCurrentFolderIsNotSearched) {
  TempDir here;
  std::filesystem::copy_file(kFakeDir + "/libYTE.so", here.File("libYTE.so"));
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(here.path().c_str()), 0);
  TempDir empty;
  EnvGuard libraryPath("TARVEL_LIBRARY_PATH", empty.path().c_str());
  HMODULE h = LoadLibraryA("YTE");
  EXPECT_EQ(h, nullptr);
  if (h != nullptr) FreeLibrary(h);
  // The check on the handle is an EXPECT, so this line is reached even when it fails and later
  // tests don't run in the temporary folder.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(PlatformLibrary, FreeLibraryUnloadsWhatNoOneElseHolds) {
  const std::string fake = kFakeDir + "/libYTE.so";
  EnvGuard libraryPath("TARVEL_LIBRARY_PATH", kFakeDir.c_str());
  ASSERT_FALSE(Loaded(fake));
  HMODULE a = LoadLibraryA("YTE");
  HMODULE b = LoadLibraryA("YTE");
  ASSERT_NE(a, nullptr);
  // Two loads give one handle but a count of 2: freeing a leaves 1, freeing b leaves 0, and only
  // then is the file gone.
  EXPECT_EQ(a, b) << "one library, counted twice";
  EXPECT_NE(GetProcAddress(a, "YTEIsValidPOUSourcePassword"), nullptr);
  EXPECT_EQ(GetProcAddress(a, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetProcAddress(a, nullptr), nullptr);
  // For dlsym on Linux a null handle means a search of the global scope; here it must find
  // nothing.
  EXPECT_EQ(GetProcAddress(nullptr, "YTEIsValidPOUSourcePassword"), nullptr);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(Loaded(fake)) << "the second count holds it";
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_FALSE(Loaded(fake));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
