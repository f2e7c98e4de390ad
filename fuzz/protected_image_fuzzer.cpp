// Fuzzes the memory-image conversions: MX_CCryptFile::UnprotectBuffer on any image, and
// ProtectBuffer followed by UnprotectBuffer on any data.
//
// Input: flags, password length (0 to 24), password, then the image (or, with kProtectFirst,
// the data to protect).
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "source/crypt_file.h"

namespace {

constexpr uint8_t kNullPassword = 1;   // a null password: the installation's default key
constexpr uint8_t kProtectFirst = 2;   // the rest is data: protect it, then unprotect
constexpr uint8_t kWrongPassword = 4;  // with kProtectFirst: unprotect with another password

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvel::fuzz::InputReader in(data, size);
  const uint8_t flags = in.Byte();
  const std::string passwordBytes = in.Bytes(in.Range(0, 24));
  const std::string password = passwordBytes.substr(0, passwordBytes.find('\0'));
  const char* pw = (flags & kNullPassword) ? nullptr : password.c_str();
  const std::string rest = in.Rest();
  MX_CCryptFile file;

  if (flags & kProtectFirst) {
    char* image = nullptr;
    int n = file.ProtectBuffer(rest.data(), static_cast<int>(rest.size()), &image, pw);
    std::unique_ptr<char[]> ownedImage(image);
    // A null password takes the default key, which the installation may not have.
    const bool refused = rest.empty() || (pw != nullptr && *pw == '\0');
    TARVEL_FUZZ_CHECK(
        refused ? n == 0 : (n == 0 && pw == nullptr) || n == static_cast<int>(rest.size()) + 21,
        "image length");
    TARVEL_FUZZ_CHECK((n == 0) == (image == nullptr), "an image exactly when a length");
    if (n == 0) return 0;
    TARVEL_FUZZ_CHECK(static_cast<unsigned char>(image[0]) >= 128, "marker has bit 7");
    char* text = nullptr;
    const std::string other = password + "x";
    const char* unlock = (flags & kWrongPassword) ? other.c_str() : pw;
    int m = file.UnprotectBuffer(image, static_cast<UINT>(n), &text, unlock);
    std::unique_ptr<char[]> ownedText(text);
    if (flags & kWrongPassword) {
      // A longer password is another key unless the first 20 bytes are all that counts.
      if (pw != nullptr && password.size() < 20)
        TARVEL_FUZZ_CHECK(m == 0 && text == nullptr, "another password is refused");
      return 0;
    }
    TARVEL_FUZZ_CHECK(m == static_cast<int>(rest.size()), "text length");
    TARVEL_FUZZ_CHECK(memcmp(text, rest.data(), rest.size()) == 0 && text[m] == '\0',
                      "the data comes back, with a zero byte after it");
    return 0;
  }

  char* text = nullptr;
  int m = file.UnprotectBuffer(rest.data(), static_cast<UINT>(rest.size()), &text, pw);
  std::unique_ptr<char[]> ownedText(text);
  if (text == nullptr) {
    TARVEL_FUZZ_CHECK(m == 0, "no text, no length");
    return 0;
  }
  TARVEL_FUZZ_CHECK(m == static_cast<int>(rest.size()) - 21 && text[m] == '\0', "text length");
  // The key that opened the image makes the same image again, but for the marker.
  char* again = nullptr;
  int n = m == 0 ? 0 : file.ProtectBuffer(text, m, &again, pw);
  std::unique_ptr<char[]> ownedAgain(again);
  if (n > 0)
    TARVEL_FUZZ_CHECK(n == static_cast<int>(rest.size()) &&
                          memcmp(again + 1, rest.data() + 1, rest.size() - 1) == 0,
                      "protecting the text again gives the image");
  return 0;
}
