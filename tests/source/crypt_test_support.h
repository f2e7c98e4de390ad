// Test helpers for protected files: the keystream written out plainly from its rule, a writer
// of protected files that does not use MX_CCryptFile, and a settings file for default keys.
#pragma once

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace tarvel::testing {

/// The keystream's rule, byte by byte: the state steps before each byte, wraps to a signed
/// byte, and keeps the remainder of a division truncated toward zero.
inline int ReferenceNextState(int state, int step, int modulus) {
  int sum = state + step;
  while (sum > 127) sum -= 256;
  while (sum < -128) sum += 256;
  int r = std::abs(sum) % std::abs(modulus);
  return sum < 0 ? -r : r;
}

/// Applies the keystream from `*state` to `data`; leaves the last state in `*state`.
inline std::string ReferenceCrypt(std::string data, int* state, int step, int modulus) {
  for (char& c : data) {
    *state = ReferenceNextState(*state, step, modulus);
    c = static_cast<char>(c ^ static_cast<char>(*state));
  }
  return data;
}

inline int SignedByte(char c) { return static_cast<signed char>(c); }

/// The documented defaults: start 49, step 90, modulus 127.
constexpr int kDocStart = 49, kDocStep = 90, kDocModulus = 127;

/// A 20-byte key buffer from a password: its first 20 bytes, zero-padded.
inline std::string KeyBuffer(const std::string& password) {
  std::string key = password.substr(0, 20);
  key.resize(20, '\0');
  return key;
}

/// The bytes of a protected file holding `text` under `password`, made from the documented
/// layout alone.
inline std::string ReferenceProtected(const std::string& password, const std::string& text,
                                      unsigned char marker = 0xA5) {
  std::string key = KeyBuffer(password);
  int state = kDocStart;
  std::string block = ReferenceCrypt(key, &state, kDocStep, kDocModulus);
  int start = key[2] ? SignedByte(key[2]) : kDocStart;
  int step = key[5] ? SignedByte(key[5]) : kDocStep;
  int modulus = key[7] ? SignedByte(key[7]) : kDocModulus;
  state = start;
  return std::string(1, static_cast<char>(marker)) + block +
         ReferenceCrypt(text, &state, step, modulus);
}

/// Points TARVEL_CONFIG at a settings file in a temporary folder for one test, and puts the
/// module-wide key state back to what it is at load.
class SettingsScope {
 public:
  SettingsScope();
  ~SettingsScope();
  /// Writes the settings file.
  void Write(const std::string& ini) { m_dir.Write("tarvel.ini", ini); }
  /// Removes the settings file: no default key.
  void Remove();
  const TempDir& dir() const { return m_dir; }

 private:
  TempDir m_dir;
};

}  // namespace tarvel::testing
