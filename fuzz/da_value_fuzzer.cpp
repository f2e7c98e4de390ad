// Fuzzes ReadDaValue and DecodeHexTeaText on the input as a project's DB.ini: the "DA" entry
// read plain or deciphered, with the configured key or another, and the entry's text and the
// whole input decoded as hexadecimal TEA text.
//
// Input: flags (bit 0: the plain flag; bit 1: present another key than the configured one),
// the 16 bytes of that other key (words little-endian), then the DB.ini file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"
#include "source/source_password.h"

namespace {

constexpr SourcePasswordKey kConfigured = {{0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}};

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// DecodeHexTeaText's result is a text of at most 8 bytes, the same for upper-case digits.
std::string CheckedDecode(const SourcePasswordKey& key, const std::string& text) {
  const std::string decoded = DecodeHexTeaText(key, text.c_str());
  TARVEL_FUZZ_CHECK(decoded.size() <= 8, "at most 8 characters");
  TARVEL_FUZZ_CHECK(DecodeHexTeaText(key, AsciiUpper(text).c_str()) == decoded,
                    "upper case decodes as lower case");
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvel::fuzz::MemoryFile ini;
  static tarvel::fuzz::MemoryFile settings;
  static const bool once = [] {
    settings.Set("[SourcePassword]\nKey=01234567 89abcdef fedcba98 76543210\n");
    setenv("TARVEL_CONFIG", settings.path(), 1);
    return true;
  }();
  (void)once;

  tarvel::fuzz::InputReader input(data, size);
  const uint8_t flags = input.Byte();
  const bool plain = (flags & 1) != 0;
  SourcePasswordKey key = kConfigured;
  SourcePasswordKey other;
  for (uint32_t& w : other.word) w = input.U32();
  const bool otherKey = (flags & 2) != 0 && memcmp(&other, &kConfigured, sizeof other) != 0;
  if (otherKey) key = other;
  const std::string content = input.Rest();
  ini.Set(content);

  // Exactly 20 bytes, so that a write past them is caught.
  std::unique_ptr<char[]> value(new char[kDaValueSize]);
  memset(value.get(), 0x55, kDaValueSize);
  const int r = ReadDaValue(ini.path(), key, value.get(), plain ? 1 : 0);
  TARVEL_FUZZ_CHECK(memchr(value.get(), '\0', kDaValueSize) != nullptr, "NUL within 20 bytes");
  const std::string got = value.get();

  char da[151] = {};
  const DWORD n = GetPrivateProfileStringA("APP", "DA", "", da, 150, ini.path());
  if (n == 0) {
    TARVEL_FUZZ_CHECK(r == -1 && got.empty(), "no DA entry: no value");
  } else if (otherKey) {
    TARVEL_FUZZ_CHECK(r == -2 && got.empty(), "another key is refused");
  } else if (plain) {
    TARVEL_FUZZ_CHECK(r == (n >= 3 ? 1 : -1), "plain: a value once three characters are there");
    // As a text: a NUL byte inside the entry ends it.
    const std::string kept = n >= 3 ? std::string(da, std::min<size_t>(n - 3, 19)) : "";
    TARVEL_FUZZ_CHECK(got == kept.c_str(), "plain: the text without its check characters");
  } else {
    const std::string decoded = CheckedDecode(key, da);
    TARVEL_FUZZ_CHECK(got == decoded, "the value is the deciphered text");
    TARVEL_FUZZ_CHECK(r == (decoded.empty() ? -1 : 1), "1 exactly when something deciphers");
  }
  CheckedDecode(key, content);
  return 0;
}
