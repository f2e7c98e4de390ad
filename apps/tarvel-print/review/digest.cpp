// SHA-256 through nettle: a small library whose loading costs next to nothing at start-up
// (OpenSSL's libcrypto, used before, cost about 2 ms of every run to load and initialise).
#include "apps/tarvel-print/review/digest.h"

#include <nettle/sha2.h>

#include <cstdint>

namespace tarvel::print {

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_SIZE);
  for (size_t i = 0; i < SHA256_DIGEST_SIZE; ++i) {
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
