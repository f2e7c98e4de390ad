// SHA-256 through OpenSSL.
#include "apps/tarvel-print/review/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tarvel::print {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string Sha256SumLine(const std::string& hash, const std::string& path) {
  bool escape = false;
  std::string shown;
  for (char c : path) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += c;
      continue;
    }
    escape = true;
  }
  return (escape ? "\\" : "") + hash + "  " + shown + "\n";
}

std::string ListingHash(const std::vector<HashedSource>& sources) {
  std::string lines;
  for (const HashedSource& s : sources) lines += Sha256SumLine(s.hash, s.path);
  return Sha256Hex(lines);
}

}  // namespace tarvel::print
