// Fuzzes the whole road of one document element through the module's entry points: the
// entered password told to the YTE stand-in, the source file (plain or protected) counted
// into folios by KWPrnGetNbFolio, and every folio drawn by KWPrnDrawFolio on the test device.
//
// Input: mode (bits 0-1: code page, 0 is 932, 1 UTF-8; bits 2-4: what YTE says; bit 5: protect the
// file with the password), password length and bytes, the two fonts' metrics, the first and
// next rectangles, then the file (or the body of the protected file).
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_device.h"
#include "host/job.h"
#include "host/registry.h"
#include "platform/mbcs.h"
#include "source/crypt_file.h"
#include "tarvel/print_module.h"
#include "workbench/yte.h"

extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" int KWPrnGetNbFolio(PrnRequest* pRequest);
extern "C" void KWPrnDrawFolio(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

constexpr LONG kPouId = 42;
// -1: YTE knows nothing of the POU; else the attribute it hands out.
constexpr int kAttributes[] = {-1, kYteUnprotected, kYteProtected, kYteNoPasswordEntered,
                               kYtePasswordRefused};

// A protected file for `password` around `body`, as CreateProtected writes it.
std::string Protect(const std::string& password, const std::string& body, uint8_t marker) {
  char key[kCryptKeySize] = {};
  memcpy(key, password.c_str(), strnlen(password.c_str(), kCryptKeySize));
  char block[kCryptKeySize];
  CryptWithDefaults(key, block, kCryptKeySize);
  MX_CCryptFile keys;
  keys.ApplyKeyBytes(key);
  std::string out = body;
  keys.CryptBytes(body.data(), out.data(), static_cast<int>(out.size()));
  return std::string(1, static_cast<char>(marker | 0x80)) + std::string(block, kCryptKeySize) + out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvel::fuzz::MemoryFile in;
  static const bool once = (setenv("TARVEL_CONFIG", "/nonexistent/tarvel-fuzz.ini", 1), true);
  (void)once;

  tarvel::fuzz::InputReader input(data, size);
  const uint8_t mode = input.Byte();
  const int codePage = tarvel::fuzz::CodePageFromByte(mode);
  const int attribute = kAttributes[((mode >> 2) & 7) % 5];
  const std::string password = input.Bytes(input.Byte() % 64);
  const uint8_t marker = input.Byte();
  const tarvel::dev::TestFont textFont = tarvel::fuzz::FontFromInput(input, "text");
  const tarvel::dev::TestFont altFont = tarvel::fuzz::FontFromInput(input, "alt");
  const RECT first = tarvel::fuzz::FolioRectFromInput(input);
  const RECT next = tarvel::fuzz::FolioRectFromInput(input);
  std::string content = input.Rest();
  if (mode & 32) content = Protect(password, content, marker);
  in.Set(content);

  YTEClearPOUEnteredAttributes();
  if (attribute >= 0) YTESetPOUEnteredAttributes(kPouId, password.c_str(), attribute);
  _setmbcp(codePage);
  {
    tarvel::fuzz::FuzzDevice fd(textFont, altFont);
    PrnRequest r{};
    r.hDC = fd.hdc();
    r.pTextFont = fd.text();
    r.pAltFont = fd.alt();
    r.rcFirst = first;
    r.rcNext = next;
    r.lPouId = kPouId;
    r.strSourcePath = in.path();
    KWPrnLoad(&r);
    const int count = KWPrnGetNbFolio(&r);
    TARVEL_FUZZ_CHECK(count >= 1, "at least one folio");
    CObArray* list = FindFolioList(RequestKey(r));
    TARVEL_FUZZ_CHECK(list != nullptr, "the element's list stays registered");
    TARVEL_FUZZ_CHECK(list->GetSize() == count || list->GetSize() == 0,
                      "one job per folio, or none when the file was not read");

    // An extracted body has only CR LF pairs, and a CR is a line end in every code page
    // (never a trail byte), so every source line is numbered once, in order, over all the
    // folios.
    long expected = 1;
    for (int f = 0; f < count; ++f) {
      fd.device().ClearRecord();
      r.nFolio = f;
      KWPrnDrawFolio(&r);
      tarvel::fuzz::CheckDrawnNumbers(fd.device(), &expected);
    }
    KWPrnRelease();
  }
  _setmbcp(1252);
  YTEClearPOUEnteredAttributes();
  return 0;
}
