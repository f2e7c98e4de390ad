// The sources of a run, their snapshots, and what is entered for each.
#include "apps/tarvel-print/inputs/sources.h"

#include <sys/stat.h>

#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/plcopen_project.h"
#include "apps/tarvel-print/review/digest.h"
#include "workbench/yte.h"

namespace tarvel::print {

std::vector<Source> ListSources(const std::vector<std::string>& files) {
  std::vector<Source> sources(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    sources[i].path = files[i];
    sources[i].pouId = static_cast<LONG>(i + 1);
  }
  return sources;
}

bool ReadSnapshot(Source* s, std::string* bytes, std::string* error) {
  if (!ReadSourceOnce(s->path, bytes, error)) return false;
  s->sha256 = Sha256Hex(*bytes);
  if (s->keepBytes) s->bytes = *bytes;
  // The mark says UTF-8 and is no character of the text: the module never sees it, so its
  // 0xEF never makes a plain source look protected.
  s->byteOrderMark = StripByteOrderMark(bytes);
  s->size = bytes->size();
  // The first byte with bit 7 set marks a protected source; an XML document in UTF-16 starts
  // with a mark that has it too.
  s->isProtected = !bytes->empty() && (static_cast<unsigned char>((*bytes)[0]) & 0x80) != 0 &&
                   !plcopen::LooksLikeXml(*bytes);
  return true;
}

SourceFiles::SourceFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (const std::optional<FileIdentity> id = IdentityOf(path)) {
      m_byIdentity.emplace(std::make_pair(id->device, id->inode), path);
    }
  }
}

const std::string* SourceFiles::Find(const std::string& output) const {
  const std::optional<FileIdentity> out = IdentityOf(output);
  if (!out) return nullptr;
  const auto it = m_byIdentity.find(std::make_pair(out->device, out->inode));
  return it == m_byIdentity.end() ? nullptr : &it->second;
}

const std::string* SourceFiles::FindOpen(int fd) const {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const auto it = m_byIdentity.find(std::make_pair(static_cast<unsigned long long>(st.st_dev),
                                                   static_cast<unsigned long long>(st.st_ino)));
  return it == m_byIdentity.end() ? nullptr : &it->second;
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
  if (s.size == 0) {
    return s.byteOrderMark ? "the file holds only a byte-order mark" : "the file is empty";
  }
  if (s.isProtected && s.size < 21) return "protected file shorter than its header";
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
