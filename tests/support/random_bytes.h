// Reproducible random bytes for tests that need a file's worth of data.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace tarvel::testing {

/// `n` bytes drawn from a generator seeded with `seed`: the same bytes for the same seed.
inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace tarvel::testing
