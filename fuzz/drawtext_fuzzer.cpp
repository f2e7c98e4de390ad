// Fuzzes DrawTextA and the extent calls on the test device: random formats (the module's
// 0x852, 0x850 and 0x50 with extra flags, or any 16 bits), rectangles, fonts, code page and
// text, NUL-terminated or counted.
//
// Input: code page, font metrics, format choice, rectangle, length mode, max extent, text.
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "platform/mbcs.h"

namespace {

constexpr UINT kModuleFormats[] = {0x852, 0x850, 0x50};

UINT FormatFromInput(tarvel::fuzz::InputReader& input) {
  const uint8_t how = input.Byte();
  const uint16_t bits = input.U16();
  if (how % 4 == 3) return bits;  // anything, DT_TABSTOP counts included
  UINT format = kModuleFormats[how % 3];
  if (bits & 1) format |= DT_SINGLELINE;
  if (bits & 2) format |= DT_CALCRECT;
  if (bits & 4) format |= DT_NOCLIP;
  if (bits & 8) format |= DT_VCENTER;
  if (bits & 16) format |= DT_BOTTOM;
  if (bits & 32) format |= DT_CENTER;
  if (bits & 64) format |= DT_EXTERNALLEADING;
  return format;
}

// The extent calls agree: the extent of the whole text is the last partial extent, partial
// extents never shrink, and the fit is the longest prefix (of whole characters) in the limit.
void CheckExtents(HDC hdc, const std::string& text, int maxExtent) {
  const int n = static_cast<int>(text.size());
  SIZE whole{};
  TARVEL_FUZZ_CHECK(GetTextExtentPoint32A(hdc, text.data(), n, &whole), "extent measured");
  std::vector<int> dx(text.size() + 1, -7);
  int fit = -1;
  SIZE size{};
  TARVEL_FUZZ_CHECK(GetTextExtentExPointA(hdc, text.data(), n, maxExtent, &fit, dx.data(), &size),
                    "partial extents measured");
  TARVEL_FUZZ_CHECK(size.cx == whole.cx, "the same extent both ways");
  TARVEL_FUZZ_CHECK(dx[text.size()] == -7, "no entry past the string written");
  TARVEL_FUZZ_CHECK(fit >= 0 && fit <= n, "fit within the string");
  if (n == 0) return;
  TARVEL_FUZZ_CHECK(dx[n - 1] == whole.cx, "last partial extent is the whole extent");
  for (int k = 1; k < n; ++k) TARVEL_FUZZ_CHECK(dx[k] >= dx[k - 1], "extents never shrink");
  if (fit > 0) TARVEL_FUZZ_CHECK(dx[fit - 1] <= maxExtent, "what fits is within the limit");
  if (fit < n) {
    // The next character (one or two bytes) passes the limit.
    TARVEL_FUZZ_CHECK(dx[fit] > maxExtent || (fit + 1 < n && dx[fit + 1] > maxExtent),
                      "the fit is the longest");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvel::fuzz::InputReader input(data, size);
  const int codePage = tarvel::fuzz::CodePageFromByte(input.Byte());
  const tarvel::dev::TestFont font = tarvel::fuzz::FontFromInput(input, "text");
  const UINT format = FormatFromInput(input);
  RECT rect = tarvel::fuzz::RectFromInput(input, 8, 1000, 1000);
  const bool terminated = input.Byte() % 4 == 0;
  const int maxExtent = input.Range(-10, 2000);
  const std::string text = input.Rest();

  _setmbcp(codePage);
  {
    tarvel::fuzz::FuzzDevice fd(font, tarvel::dev::TestFont("alt"));
    fd.dc()->SelectObject(fd.text());
    fd.device().ClearRecord();
    const RECT given = rect;
    // With DT_TABSTOP, bits 8-15 are the tab size, not flags.
    const UINT flags = (format & DT_TABSTOP) ? format & ~0xFF00u : format;
    // Counted, the text is a copy of exactly its bytes (ASan sees a read past them);
    // NUL-terminated, it ends at its first NUL.
    std::vector<char> bytes(text.begin(), text.end());
    if (terminated) bytes.push_back('\0');
    const char* p = bytes.empty() ? "" : bytes.data();
    const int height =
        DrawTextA(fd.hdc(), p, terminated ? -1 : static_cast<int>(text.size()), &rect, format);
    if (!(flags & DT_CALCRECT)) {
      TARVEL_FUZZ_CHECK(rect.left == given.left && rect.top == given.top &&
                            rect.right == given.right && rect.bottom == given.bottom,
                        "the rectangle is left alone");
    } else {
      TARVEL_FUZZ_CHECK(rect.left == given.left && rect.top == given.top, "CALCRECT keeps origin");
    }
    if (!((flags & DT_SINGLELINE) && (flags & (DT_VCENTER | DT_BOTTOM))))
      TARVEL_FUZZ_CHECK(height >= 0, "a height is never negative");
    for (const tarvel::dev::Op& op : fd.device().record()) {
      const auto* run = std::get_if<tarvel::dev::TextRunOp>(&op);
      if (run == nullptr) continue;
      TARVEL_FUZZ_CHECK(!(flags & DT_CALCRECT), "CALCRECT draws nothing");
      TARVEL_FUZZ_CHECK(!run->text.empty(), "no empty run");
      TARVEL_FUZZ_CHECK(run->advances.size() == run->text.size(), "one advance per byte");
      // A CR or LF is never drawn (it is never inside a character either, even after a
      // lead byte); nor is an expanded tab.
      const tarvel::CharRule& rule = tarvel::CurrentCharRule();
      for (size_t i = 0; i < run->text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(run->text[i]);
        const int len = tarvel::CharLength(rule, run->text.data() + i, run->text.size() - i);
        if (len > 1) {
          i += static_cast<size_t>(len - 1);
          continue;
        }
        TARVEL_FUZZ_CHECK(c != '\r' && c != '\n', "line ends are never drawn");
        TARVEL_FUZZ_CHECK(c != '\t' || !(flags & DT_EXPANDTABS), "expanded tabs not drawn");
      }
    }
    CheckExtents(fd.hdc(), text, maxExtent);
  }
  _setmbcp(1252);
  return 0;
}
