// A small JSON reader for tests: what tools such as qpdf --json write, read into a tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

/// A JSON value. Numbers are doubles; strings are UTF-8.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  /// The member `key` of an object, or a null value when there is none.
  const Json& operator[](const std::string& key) const;
  /// Element `i` of an array, or a null value.
  const Json& operator[](size_t i) const;
  bool IsNull() const { return kind == Kind::kNull; }
};

/// Parses `text`; false with `*error` (and the offset) when it is not one JSON value.
bool ParseJson(std::string_view text, Json* out, std::string* error);

}  // namespace tarvel::testing
