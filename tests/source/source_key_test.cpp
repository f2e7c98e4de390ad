// The default source-key provider: where the settings file is, and what it yields.
#include "workbench/source_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crypt_test_support.h"
#include "support/env_guard.h"

namespace {

using tarvel::testing::EnvGuard;
using tarvel::testing::SettingsScope;
using tarvel::testing::TempDir;

// Checks how a default or named source key gets from the settings file into a fixed 20-byte
// buffer, and which path counts as the settings file. The first test rewrites one file behind
// TARVEL_CONFIG and asks again for each row, so a key kept from an earlier row would show as a
// mismatch. The second sets three environment variables for each row and compares the path that
// comes out.
TEST(SourceKey, ReadsDefaultAndNamedKeys) {
  SettingsScope settings;
  struct Row {
    const char* what;
    const char* ini;   // null: no settings file
    const char* name;  // for GetNamedSourceKey; "-": GetDefaultSourceKey
    int result;
    std::string key;  // the 20-byte buffer afterwards
  } rows[] = {
      {"no settings file", nullptr, "-", 0, ""},
      {"no section", "[Other]\nDefault=x\n", "-", 0, ""},
      {"empty key", "[SourceKeys]\nDefault=\n", "-", 0, ""},
      {"default key", "[SourceKeys]\nDefault = k-one \n", "-", 1, "k-one"},
      {"quoted key keeps blanks", "[SourceKeys]\nDefault=\" k \"\n", "-", 1, " k "},
      {"only the first 20 bytes", "[SourceKeys]\nDefault=abcdefghijklmnopqrstuvwxy\n", "-", 1,
       "abcdefghijklmnopqrst"},
      {"named key", "[NamedSourceKeys]\nplc7=n7\n", "plc7", 1, "n7"},
      {"unknown name", "[SourceKeys]\nDefault=d\n[NamedSourceKeys]\nplc7=n7\n", "plc8", 0, ""},
      {"empty name: the default", "[SourceKeys]\nDefault=d\n", "", 1, "d"},
      {"null name: the default", "[SourceKeys]\nDefault=d\n", nullptr, 1, "d"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Rows share one file, so a null ini deletes it and does not rely on row order.
    if (row.ini)
      settings.Write(row.ini);
    else
      settings.Remove();
    char key[20] = {};
    // The null test comes first because std::string cannot be built from a null pointer; a null
    // name is itself a case and goes to GetNamedSourceKey.
    bool useDefault = row.name != nullptr && std::string(row.name) == "-";
    int result = useDefault ? GetDefaultSourceKey(key) : GetNamedSourceKey(row.name, key);
    EXPECT_EQ(result != 0, row.result != 0);
    std::string expected = row.key;
    // Pads to the whole buffer, so the bytes after a short key must be zero: k-one is five
    // characters and fifteen zeros, while a key cut at 20 fills the buffer and has no terminator.
    expected.resize(20, '\0');
    EXPECT_EQ(std::string(key, 20), expected);
  }
  // The last row left a settings file with a default key, so the 0 comes from the null buffer
  // alone.
  EXPECT_EQ(GetDefaultSourceKey(nullptr), 0);
}

TEST(SourceKey, FindsTheSettingsFile) {
  EnvGuard config("TARVEL_CONFIG"), xdg("XDG_CONFIG_HOME"), home("HOME");
  TempDir dir;
  std::filesystem::create_directories(dir.File("xdg/tarvel"));
  std::filesystem::create_directories(dir.File("home/.config/tarvel"));
  dir.Write("xdg/tarvel/tarvel.ini", "");
  dir.Write("home/.config/tarvel/tarvel.ini", "");
  struct Row {
    const char* what;
    const char* config;
    const char* xdgHome;
    const char* homeDir;
    std::string expected;
  } rows[] = {
      {"TARVEL_CONFIG first", "/some/where.ini", "xdg", "home", "/some/where.ini"},
      {"then XDG_CONFIG_HOME", nullptr, "xdg", "home", dir.File("xdg/tarvel/tarvel.ini")},
      {"empty TARVEL_CONFIG is unset", "", "xdg", "home", dir.File("xdg/tarvel/tarvel.ini")},
      {"then ~/.config", nullptr, nullptr, "home", dir.File("home/.config/tarvel/tarvel.ini")},
      {"empty XDG_CONFIG_HOME is unset", nullptr, "", "home",
       dir.File("home/.config/tarvel/tarvel.ini")},
      {"user file missing: /etc", nullptr, "nothing-here", "nothing-here",
       "/etc/tarvel/tarvel.ini"},
      {"no HOME: /etc", nullptr, nullptr, nullptr, "/etc/tarvel/tarvel.ini"},
  };
  auto set = [&](const char* name, const char* value, bool inDir) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      // An empty value stays empty and is not joined to the folder, so the rows for set but empty
      // variables test just that.
      std::string v = inDir && *value ? dir.File(value) : value;
      setenv(name, v.c_str(), 1);
    }
  };
  // The first row expects /some/where.ini although the test never creates it, whereas a user
  // folder counts only when its file exists: with both set to nothing-here the answer moves on to
  // /etc.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    set("TARVEL_CONFIG", row.config, false);
    set("XDG_CONFIG_HOME", row.xdgHome, true);
    set("HOME", row.homeDir, true);
    EXPECT_STREQ(tarvel::SettingsFilePath(), row.expected.c_str());
  }
}

}  // namespace
