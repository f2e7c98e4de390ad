// Per-file encodings of tarvel-print's sources.
#include "apps/tarvel-print/inputs/encoding.h"

#include <iconv.h>

#include <bit>

#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

// Settles which code page a source is read in and turns its text into UTF-8. The byte-order mark
// has to be stripped first, since its removal yields the hadMark flag that ChooseCodePage takes
// along with the text; the code page chosen is then the one ToUtf8 converts from. Text is cut into
// characters by CharLength, whose answer of 1 for a byte of 128 or more means, under the UTF-8
// rule, that no character begins there. LooksLikeUtf8, ToUtf8 and Utf8Characters::Add share that
// reading.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const char* IconvName(int codePage) {
  return codePage == 1252 ? "CP1252" : DoubleByteIconvName(codePage);
}

}  // namespace

int ParseEncoding(std::string_view name) {
  if (name == "auto") return kEncodingAuto;
  if (name == "utf-8" || name == "UTF-8" || name == "utf8") return kUtf8CodePage;
  for (int cp : {1252, 932, 936, 949, 950})
    if (name == std::to_string(cp)) return cp;
  return -1;
}

std::string EncodingName(int codePage) {
  return codePage == kUtf8CodePage ? "utf-8" : std::to_string(codePage);
}

bool StripByteOrderMark(std::string* bytes) {
  // A text saved twice by tools that each put a mark in front has two: all go.
  size_t n = 0;
  while (std::string_view(*bytes).substr(n).starts_with(kByteOrderMark)) n += kByteOrderMark.size();
  bytes->erase(0, n);
  return n > 0;
}

// Plain ASCII and empty text give false too, which sends ChooseCodePage to its fallback; ToUtf8
// copies ASCII bytes unchanged under either choice.
bool LooksLikeUtf8(std::string_view bytes) {
  const CharRule& rule = *CharRuleOf(kUtf8CodePage);
  bool high = false;
  for (size_t i = 0; i < bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    if (*p < 0x80) {
      ++i;
      continue;
    }
    const int len = CharLength(rule, p, bytes.size() - i);
    if (len == 1) return false;  // a byte that begins no character: not UTF-8
    high = true;
    i += static_cast<size_t>(len);
  }
  return high;
}

int ChooseCodePage(int encoding, int fallback, bool hadMark, std::string_view text) {
  if (encoding != kEncodingAuto) return encoding;
  return hadMark || LooksLikeUtf8(text) ? kUtf8CodePage : fallback;
}

std::string ToUtf8(std::string_view text, int codePage) {
  const CharRule* rule = CharRuleOf(codePage);
  const char* name = IconvName(codePage);
  iconv_t cd = name != nullptr ? iconv_open("UTF-8", name) : reinterpret_cast<iconv_t>(-1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
    const size_t len =
        rule != nullptr ? static_cast<size_t>(CharLength(*rule, p, text.size() - i)) : 1;
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else if (codePage == kUtf8CodePage && len > 1) {
      out.append(text.data() + i, len);
    } else if (cd != reinterpret_cast<iconv_t>(-1)) {
      char in[2] = {text[i], len > 1 ? text[i + 1] : '\0'};
      char buffer[8];
      char* inPtr = in;
      char* outPtr = buffer;
      size_t inLeft = len, outLeft = sizeof buffer;
      // Puts the descriptor back into its initial state, so that a sequence that failed before
      // cannot affect this character.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
          outPtr != buffer) {
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
      } else {
        out += kReplacement;
      }
    } else {
      out += kReplacement;
    }
    // The whole sequence is passed over even when its conversion failed, so a double-byte
    // character without an equivalent leaves one U+FFFD, not two.
    i += len;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

void Utf8Characters::Add(std::string_view text) {
  const CharRule& rule = *CharRuleOf(kUtf8CodePage);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      m_bytes[p[i++]] = true;
      continue;
    }
    const int len = CharLength(rule, p + i, n - i);
    if (len == 1) {
      m_bytes[p[i]] = true;
    } else {
      // One 64-bit word serves 64 code points. U+20AC is 8364: word 130 (8364 >> 6), bit 44 (8364
      // & 63).
      if (m_codePoints.empty()) m_codePoints.assign((0x10FFFF >> 6) + 1, 0);
      const char32_t c = DecodeUtf8(p + i, len);
      m_codePoints[c >> 6] |= uint64_t{1} << (c & 63);
    }
    i += static_cast<size_t>(len);
  }
}

std::vector<char32_t> Utf8Characters::CodePoints() const {
  std::vector<char32_t> out;
  for (size_t w = 0; w < m_codePoints.size(); ++w) {
    // Each round takes the lowest set bit and then clears it, which gives ascending order without
    // testing all 64 positions. Word 130 with bit 44 gives back 130 * 64 + 44 = 8364.
    for (uint64_t bits = m_codePoints[w]; bits != 0; bits &= bits - 1)
      out.push_back(static_cast<char32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
  }
  return out;
}

std::string ShownName(const std::string& name, int fallback) {
  // The first byte beyond ASCII decides for the whole name, so the loop body returns at most once.
  for (unsigned char c : name)
    if (c >= 0x80) return LooksLikeUtf8(name) ? name : ToUtf8(name, fallback);
  return name;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  AppendUtf8(c, &out);
  return out;
}

}  // namespace tarvel::print
