// The sources of a run, their snapshots, and what is entered for each.
#include "apps/tarvel-print/inputs/sources.h"

#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/inputs/pou_text.h"
#include "platform/mbcs.h"
#include "source/crypt_file.h"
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

bool TakeSnapshot(Source* s, size_t index, SnapshotStore& store, int encoding, int fallback,
                  std::string* error, Utf8Characters* utf8) {
  std::string bytes;
  if (!ReadSourceOnce(s->path, &bytes, error)) return false;
  // The mark says UTF-8 and is no character of the text: the module never sees it, so its
  // 0xEF never makes a plain source look protected.
  s->byteOrderMark = StripByteOrderMark(&bytes);
  s->size = bytes.size();
  // The first byte with bit 7 set marks a protected source.
  s->isProtected = !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0;
  s->codePage = s->isProtected ? (encoding != kEncodingAuto ? encoding : fallback)
                               : ChooseCodePage(encoding, fallback, s->byteOrderMark, bytes);
  if (!s->isProtected && !bytes.empty()) s->emptyListing = WhyListingIsEmpty(bytes).value_or("");
  if (!s->isProtected && s->codePage == kUtf8CodePage && utf8 != nullptr) utf8->Add(bytes);
  s->snapshotPath = store.Write(index, bytes, error);
  return !s->snapshotPath.empty();
}

void ChooseProtectedEncoding(Source* s, const char* password, int encoding, int fallback,
                             SnapshotStore& store, size_t index, Utf8Characters* utf8) {
  if (!s->isProtected) return;
  std::string image, error;
  if (!ReadSourceOnce(s->snapshotPath, &image, &error)) return;
  MX_CCryptFile cipher;
  char* plain = nullptr;
  const int length =
      cipher.UnprotectBuffer(image.data(), static_cast<UINT>(image.size()), &plain, password);
  if (plain == nullptr) return;
  std::string text(plain, static_cast<size_t>(length));
  // The text of a protected source is as secret as its password: wiped before it is freed.
  volatile char* wipe = plain;
  for (int i = 0; i < length; ++i) wipe[i] = 0;
  delete[] plain;
  std::string_view rest(text);
  bool mark = false;
  while (rest.starts_with(kByteOrderMark)) {
    rest.remove_prefix(kByteOrderMark.size());
    mark = true;
  }
  s->codePage = ChooseCodePage(encoding, fallback, mark, rest);
  if (s->codePage == kUtf8CodePage && utf8 != nullptr) utf8->Add(rest);
  if (mark && !rest.empty()) {
    char* again = nullptr;
    const int n =
        cipher.ProtectBuffer(rest.data(), static_cast<int>(rest.size()), &again, password);
    if (again != nullptr) {
      const std::string path =
          store.Write(index, std::string_view(again, static_cast<size_t>(n)), &error);
      delete[] again;
      if (!path.empty()) {
        s->snapshotPath = path;
        s->byteOrderMark = true;
        s->size = static_cast<size_t>(n);
      }
    }
  }
  for (char& c : text) *static_cast<volatile char*>(&c) = 0;
}

const std::string* SourceThatIs(const std::string& output, const std::vector<std::string>& files) {
  const std::optional<FileIdentity> out = IdentityOf(output);
  if (!out) return nullptr;
  for (const std::string& f : files) {
    if (IdentityOf(f) == out) return &f;
  }
  return nullptr;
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
