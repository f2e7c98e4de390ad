// A protected source made in memory, for the tests that print one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "source/crypt_file.h"

namespace tarvel::testing {

/// The protected image of `text` under `password`.
inline std::string ProtectedText(const std::string& text, const char* password) {
  MX_CCryptFile cipher;
  char* image = nullptr;
  const int n = cipher.ProtectBuffer(text.data(), static_cast<int>(text.size()), &image, password);
  EXPECT_GT(n, 0);
  std::string out(image != nullptr ? image : "", static_cast<size_t>(n > 0 ? n : 0));
  delete[] image;
  return out;
}

}  // namespace tarvel::testing
