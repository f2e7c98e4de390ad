// Fuzzes ExtractPouSource on the input as a source file (opened without a password): the
// header and closing lines, the marker lines, CR and LF mixes, and protected headers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/cstring.h"
#include "source/crypt_file.h"
#include "source/pou_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvel::fuzz::MemoryFile in;
  static const bool once = (setenv("TARVEL_CONFIG", "/nonexistent/tarvel-fuzz.ini", 1), true);
  (void)once;

  const std::string content(reinterpret_cast<const char*>(data), size);
  in.Set(content);
  CString body;
  const int opened = ExtractPouSource(in.path(), "", &body);

  // Without a key a plain file is accepted, and a protected one when its block holds no
  // password (the zero key).
  bool acceptable = !content.empty();
  if (acceptable && (content[0] & 0x80) != 0) {
    char zero[kCryptKeySize] = {};
    char block[kCryptKeySize];
    CryptWithDefaults(zero, block, kCryptKeySize);
    acceptable = content.size() >= 1 + kCryptKeySize &&
                 memcmp(content.data() + 1, block, kCryptKeySize) == 0;
  }
  TARVEL_FUZZ_CHECK(opened == (acceptable ? 1 : 0), "accepted exactly the readable files");

  // Every line ends with CR LF, and there are no other CRs or LFs.
  const char* p = body.GetString();
  const int n = body.GetLength();
  TARVEL_FUZZ_CHECK(n >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n', "ends with CR LF");
  for (int i = 0; i < n; ++i) {
    if (p[i] == '\r') TARVEL_FUZZ_CHECK(i + 1 < n && p[i + 1] == '\n', "CR only before LF");
    if (p[i] == '\n') TARVEL_FUZZ_CHECK(i > 0 && p[i - 1] == '\r', "LF only after CR");
  }
  if (!opened) TARVEL_FUZZ_CHECK(n == 2, "nothing but the one empty line");
  return 0;
}
