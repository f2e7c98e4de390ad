// The encoding of each source: UTF-8 or a code page, chosen per file, and its byte-order
// mark; and texts of a source turned into UTF-8 for the page header and the captions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::print {

/// `--encoding auto`: each file's own, by its bytes.
constexpr int kEncodingAuto = 0;

/// The code page of `--encoding NAME` ("auto" gives kEncodingAuto, "utf-8" 65001; 1252, 932,
/// 936, 949, 950 as they are); -1 for any other name.
int ParseEncoding(std::string_view name);

/// The name of a code page in messages and the --count output: "utf-8", "1252", "932" ...
std::string EncodingName(int codePage);

/// The UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Removes the byte-order marks from the start of `*bytes` (one, or several one after the
/// other); true when there was one.
bool StripByteOrderMark(std::string* bytes);

/// True when `bytes` are valid UTF-8 and hold at least one byte of 128 or more.
bool LooksLikeUtf8(std::string_view bytes);

/// The code page to read a source with: `encoding` when it names one; for kEncodingAuto
/// UTF-8 when the source had a byte-order mark (`hadMark`) or its text `LooksLikeUtf8`,
/// else `fallback` (the --codepage, 1252 by default).
int ChooseCodePage(int encoding, int fallback, bool hadMark, std::string_view text);

/// `text`, bytes of code page `codePage`, as UTF-8. A byte or sequence with no character
/// becomes U+FFFD; control characters stay as they are.
std::string ToUtf8(std::string_view text, int codePage);

/// The distinct characters of UTF-8 texts, gathered so that the fonts can be compared on
/// what a run prints rather than on all of Unicode. Single bytes (ASCII, and the bytes that
/// begin no character and are drawn as U+FFFD) are kept by value, the characters of two to
/// four bytes by code point, in a bit per code point (136 KiB, made on the first one).
class Utf8Characters {
 public:
  /// Adds every character of `text`, cut as the UTF-8 rule of CharLength cuts it.
  void Add(std::string_view text);
  /// Whether a single byte `b` was met as a character of its own.
  bool HasByte(unsigned char b) const { return m_bytes[b]; }
  /// The code points of the characters of two to four bytes met, in ascending order.
  std::vector<char32_t> CodePoints() const;

 private:
  std::array<bool, 256> m_bytes{};
  std::vector<uint64_t> m_codePoints;  // bit c: code point c was met
};

/// A file or folder name (or another text of the command line) as the pages show it: in
/// UTF-8, the encoding of names on Linux; a name that is no UTF-8 is read in `fallback`.
std::string ShownName(const std::string& name, int fallback);

/// The UTF-8 bytes of the code point `c` (at most U+10FFFF, no surrogate).
std::string EncodeUtf8(char32_t c);

}  // namespace tarvel::print
