// The default source-key provider, on the settings file read with GetPrivateProfileStringA.
#include "workbench/source_key.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/profile.h"

namespace {

constexpr int kKeySize = 20;
// Room for a value longer than a key, so that the first 20 bytes of it count.
constexpr int kValueSize = 256;

int ReadKey(const char* section, const char* name, char* pKey) {
  if (pKey == nullptr) return 0;
  CString path = tarvel::SettingsFilePath();
  char value[kValueSize] = {};
  DWORD n = GetPrivateProfileStringA(section, name, "", value, sizeof value, path);
  int result = 0;
  if (n > 0) {
    memcpy(pKey, value, n < kKeySize ? n : kKeySize);
    result = 1;
  }
  // The value is a secret: leave no copy of it on the stack.
  volatile char* wipe = value;
  for (int i = 0; i < kValueSize; ++i) wipe[i] = 0;
  return result;
}

}  // namespace

namespace tarvel {

CString SettingsFilePath() {
  const char* explicitPath = getenv("TARVEL_CONFIG");
  if (explicitPath != nullptr && *explicitPath != '\0') return explicitPath;
  CString user;
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    user = xdg;
  } else {
    const char* home = getenv("HOME");
    if (home != nullptr && *home != '\0') user = CString(home) + "/.config";
  }
  if (!user.IsEmpty()) {
    user += "/tarvel/tarvel.ini";
    if (access(user, F_OK) == 0) return user;
  }
  return "/etc/tarvel/tarvel.ini";
}

}  // namespace tarvel

int GetDefaultSourceKey(char* pKey) { return ReadKey("SourceKeys", "Default", pKey); }

int GetNamedSourceKey(const char* pszName, char* pKey) {
  if (pszName == nullptr || *pszName == '\0') return GetDefaultSourceKey(pKey);
  return ReadKey("NamedSourceKeys", pszName, pKey);
}
