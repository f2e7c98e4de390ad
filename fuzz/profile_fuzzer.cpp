// Fuzzes GetPrivateProfileStringA on the input as an INI file: values, the lists of section
// and key names, defaults, and every buffer size from 0 up.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvel::fuzz::MemoryFile in;
  static const char* const kSections[] = {"Source", "keys", "", nullptr, "[x", " Source "};
  static const char* const kKeys[] = {"Default", "key", "", nullptr, "a=b", "KEY"};
  static const char* const kDefaults[] = {nullptr, "", "default  ", "\t \t"};

  tarvel::fuzz::InputReader input(data, size);
  const DWORD nSize = static_cast<DWORD>(input.Range(0, 300));
  const uint8_t pick = input.Byte();
  const char* section = kSections[pick % 6];
  const char* key = kKeys[(pick / 6) % 6];
  const char* def = kDefaults[(pick / 36) % 4];
  in.Set(input.Rest());

  // Exactly nSize bytes, so that a write past them is caught.
  std::unique_ptr<char[]> out(nSize > 0 ? new char[nSize] : nullptr);
  if (nSize > 0) memset(out.get(), 0x55, nSize);
  char none = 0x55;
  char* buffer = nSize > 0 ? out.get() : &none;
  const DWORD got = GetPrivateProfileStringA(section, key, def, buffer, nSize, in.path());

  if (nSize == 0) {
    TARVEL_FUZZ_CHECK(got == 0 && none == 0x55, "nothing written into no room");
    return 0;
  }
  TARVEL_FUZZ_CHECK(got < nSize, "the result leaves room for its NUL");
  TARVEL_FUZZ_CHECK(buffer[got] == '\0', "NUL after the result");
  if ((section == nullptr || key == nullptr) && got > 0) {
    // A list: the names end with NULs and the list with a second one; a list cut short ends
    // with two NULs of its own.
    TARVEL_FUZZ_CHECK(buffer[got - 1] == '\0' || (got + 1 < nSize && buffer[got + 1] == '\0'),
                      "a list ends with two NULs");
  }
  return 0;
}
