// The sources of a run and what is entered for each.
#include "apps/tarvel-print/inputs/sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "workbench/yte.h"

namespace tarvel::print {

namespace {

// First byte of the file: bit 7 set marks a protected source.
bool LooksProtected(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int c = fgetc(f);
  fclose(f);
  return c != EOF && (c & 0x80) != 0;
}

}  // namespace

std::vector<Source> ListSources(const std::vector<std::string>& files) {
  std::vector<Source> sources(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    sources[i].path = files[i];
    sources[i].pouId = static_cast<LONG>(i + 1);
    sources[i].isProtected = LooksProtected(files[i]);
  }
  return sources;
}

bool EnterPassword(Source* s, PasswordSource& passwords) {
  if (!s->isProtected) {
    // An empty password: no key, so a plain source is read as it is, even when the
    // installation has a default key.
    return YTESetPOUEnteredAttributes(s->pouId, "", kYteUnprotected) != 0;
  }
  if (const char* pw = passwords.Get()) {
    s->passwordGiven = true;
    return YTESetPOUEnteredAttributes(s->pouId, pw, kYteProtected) != 0;
  }
  // No password: the module falls back on the installation's default source key.
  return YTESetPOUEnteredAttributes(s->pouId, nullptr, kYteNoPasswordEntered) != 0;
}

std::string DiagnoseUnreadable(const Source& s, const PasswordSource& passwords) {
  struct stat st {};
  if (stat(s.path.c_str(), &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  FILE* f = fopen(s.path.c_str(), "rb");
  if (f == nullptr) return strerror(errno);
  fclose(f);
  if (st.st_size == 0) return "the file is empty";
  if (s.isProtected && st.st_size < 21) return "protected file shorter than its header";
  if (s.isProtected && s.passwordGiven) {
    return std::string("wrong password (from ") + passwords.origin() + ")";
  }
  if (s.isProtected) {
    return "the file is protected and no password was given (use --password-file, "
           "--password-stdin or TARVEL_PASSWORD)";
  }
  return "the file could not be read";
}

}  // namespace tarvel::print
