// The YTE stand-in: passwords entered per POU, held in memory for the host's session, and
// the source passwords registered in a project's DB.ini.
#include "workbench/yte.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

#include "platform/cstring.h"
#include "platform/find.h"
#include "platform/profile.h"

namespace {

struct Entry {
  std::string password;
  int attribute;
};

// Made on first use, so that the library has no static constructor.
std::map<LONG, Entry>& Entries() {
  static std::map<LONG, Entry>* entries = new std::map<LONG, Entry>;
  return *entries;
}

void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace

int YTEGetPOUEnteredAttributes(void* /*pReserved*/, LONG lPouId, char* pszPassword,
                               int* pAttribute) {
  auto it = Entries().find(lPouId);
  if (it == Entries().end() || pAttribute == nullptr) return 0;
  *pAttribute = it->second.attribute;
  if (it->second.attribute != kYteNoPasswordEntered &&
      it->second.attribute != kYtePasswordRefused && pszPassword != nullptr) {
    size_t n = it->second.password.size();
    if (n > kYtePasswordBufferSize - 1) n = kYtePasswordBufferSize - 1;
    memcpy(pszPassword, it->second.password.data(), n);
    pszPassword[n] = '\0';
  }
  return 1;
}

int YTESetPOUEnteredAttributes(LONG lPouId, const char* pszPassword, int nAttribute) {
  try {
    Entry& e = Entries()[lPouId];
    Wipe(e.password);
    e.password = pszPassword ? pszPassword : "";
    e.attribute = nAttribute;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void YTEClearPOUEnteredAttributes() {
  for (auto& [id, e] : Entries()) Wipe(e.password);
  Entries().clear();
}

int YTEIsValidPOUSourcePassword(const char* pszBaseFolder, const char* /*pszDaValue*/,
                                const char* pszPart1, const char* pszPart2, const char* pszPart3,
                                const char* pszPasswordBlock) {
  for (const char* p : {pszPart1, pszPart2, pszPart3, pszPasswordBlock})
    if (p == nullptr || *p == '\0') return 0;
  CString ini = tarvel::ResolveNameCase(CString(pszBaseFolder) + "/DB.ini");
  CString key = CString(pszPart1) + "/" + pszPart2 + "/" + pszPart3;
  // A registered block is 20 bytes at most; room for more tells a longer entry apart.
  char registered[64] = {};
  DWORD n =
      GetPrivateProfileStringA("SourcePasswords", key, "", registered, sizeof registered, ini);
  return n > 0 && tarvel::SameNameIgnoringCase(registered, pszPasswordBlock) ? 1 : 0;
}
