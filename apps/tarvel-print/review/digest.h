// Source identity: the SHA-256 of each source as it lies on disk, and one over all sources
// of a listing, so that two prints of the same sources compare by one number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::print {

/// Digits of a hash shown where room is short (a caption, a footer).
constexpr size_t kShortHashDigits = 12;

/// The SHA-256 of `bytes`, 64 lower-case hex digits (nettle's digest).
std::string Sha256Hex(std::string_view bytes);

/// The line of `sha256sum` for a file: "HASH  PATH\n"; a path holding a backslash, a line
/// feed or a carriage return is escaped as sha256sum escapes it (the line starts with '\').
std::string Sha256SumLine(const std::string& hash, const std::string& path);

/// One source of the listing as its overall hash sees it.
struct HashedSource {
  std::string path;  ///< as given or found
  std::string hash;  ///< Sha256Hex of its bytes
};

/// The SHA-256 over `sources` in print order: of their Sha256SumLine lines, one after the
/// other, which is what `sha256sum FILES... | sha256sum` gives for the same paths.
std::string ListingHash(const std::vector<HashedSource>& sources);

}  // namespace tarvel::print
