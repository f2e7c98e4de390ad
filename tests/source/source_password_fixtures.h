// Test fixtures for source password verification, made from the documented rules alone: TEA
// written out from its published description, the password block as 16 hexadecimal digits
// of a TEA-enciphered text, the protected header, a project's DB.ini and the settings entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "crypt_test_support.h"

namespace tarvel::testing {

/// A source-password key as four words, word 0 first.
struct TeaKey {
  uint32_t w[4];
};

/// TEA, 32 cycles, enciphering: (y, z) in place.
inline void TeaEncipherForTest(uint32_t* y, uint32_t* z, const TeaKey& k) {
  uint32_t sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += 0x9E3779B9u;
    *y += ((*z << 4) + k.w[0]) ^ (*z + sum) ^ ((*z >> 5) + k.w[1]);
    *z += ((*y << 4) + k.w[2]) ^ (*y + sum) ^ ((*y >> 5) + k.w[3]);
  }
}

/// TEA, 32 cycles, deciphering: (y, z) in place.
inline void TeaDecipherForTest(uint32_t* y, uint32_t* z, const TeaKey& k) {
  uint32_t sum = 0xC6EF3720u;
  for (int i = 0; i < 32; ++i) {
    *z -= ((*y << 4) + k.w[2]) ^ (*y + sum) ^ ((*y >> 5) + k.w[3]);
    *y -= ((*z << 4) + k.w[0]) ^ (*z + sum) ^ ((*z >> 5) + k.w[1]);
    sum -= 0x9E3779B9u;
  }
}

/// The 16 hexadecimal digits (lower case) of `text` (at most 8 bytes, zero-padded) as two
/// little-endian words, TEA-enciphered with `key`: first word, then second.
inline std::string HexTeaText(const TeaKey& key, const std::string& text) {
  std::string bytes = text.substr(0, 8);
  bytes.resize(8, '\0');
  uint32_t w[2] = {0, 0};
  for (int i = 0; i < 8; ++i)
    w[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * (i % 4));
  TeaEncipherForTest(&w[0], &w[1], key);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08x%08x", w[0], w[1]);
  return hex;
}

/// The 8 bytes that the words (y, z) decipher to, up to the first zero byte.
inline std::string TeaTextOf(const TeaKey& key, uint32_t y, uint32_t z) {
  TeaDecipherForTest(&y, &z, key);
  std::string out;
  for (int i = 0; i < 8; ++i) {
    char c = static_cast<char>((i < 4 ? y : z) >> (8 * (i % 4)));
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}

/// The deciphered password block of a source password: its hex text, zero-padded to 20 bytes.
inline std::string PasswordBlock(const TeaKey& key, const std::string& password) {
  std::string block = HexTeaText(key, password);
  block.resize(20, '\0');
  return block;
}

/// A protected ".stf" file whose header holds `block` (20 bytes), followed by `body`.
inline std::string StfFile(const std::string& block, const std::string& body = "PROGRAM p\r\n",
                           unsigned char marker = 0xC3) {
  int state = kDocStart;
  return std::string(1, static_cast<char>(marker)) +
         ReferenceCrypt(block, &state, kDocStep, kDocModulus) + body;
}

/// The settings entry of a source-password key.
inline std::string KeySettings(const TeaKey& key) {
  char line[80];
  std::snprintf(line, sizeof line, "[SourcePassword]\nKey = %08x %08x %08x %08x\n", key.w[0],
                key.w[1], key.w[2], key.w[3]);
  return line;
}

}  // namespace tarvel::testing
