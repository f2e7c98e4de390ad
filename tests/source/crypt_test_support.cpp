// The settings scope of the protected-file tests.
#include "crypt_test_support.h"

#include <cstdio>
#include <cstring>

#include "source/crypt_file.h"

namespace tarvel::testing {

// Brackets one test: construction points TARVEL_CONFIG at this scope's own tarvel.ini, destruction
// unsets it, and both reset the process-wide pending flag and expected password so no key carries
// over into the next test.
SettingsScope::SettingsScope() {
  setenv("TARVEL_CONFIG", m_dir.File("tarvel.ini").c_str(), 1);
  g_bDefaultKeyPending = 1;
  memset(g_expectedPassword, 0, sizeof g_expectedPassword);
}

SettingsScope::~SettingsScope() {
  unsetenv("TARVEL_CONFIG");
  g_bDefaultKeyPending = 1;
  memset(g_expectedPassword, 0, sizeof g_expectedPassword);
}

void SettingsScope::Remove() { std::remove(m_dir.File("tarvel.ini").c_str()); }

}  // namespace tarvel::testing
