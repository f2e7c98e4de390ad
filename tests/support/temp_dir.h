// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  /// Path of `name` inside the folder.
  std::string File(std::string_view name) const;
  /// Writes `bytes` to `name` inside the folder; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  /// The names in the folder (not below it), sorted.
  std::vector<std::string> Names() const;

 private:
  std::string m_path;
};

/// The names in the folder `dir` (not below it).
std::set<std::string> Listing(const std::string& dir);

/// `names` one after the other, each followed by a blank: for a failure's message.
std::string Joined(const std::set<std::string>& names);

/// The whole content of a file, or "<missing>" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace tarvel::testing
