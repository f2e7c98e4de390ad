// The stable text form of the test device's record: one line per op.
#include <cstdio>

#include "platform/test_device.h"

namespace tarvel::dev {
namespace {

// The largest text, four values of 11 characters such as -2147483648 plus five punctuation marks,
// takes 49 characters and a terminator, so it fits the 64 bytes.
std::string Rect(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%d,%d,%d,%d)", static_cast<int>(r.left),
                static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom));
  return buf;
}

// COLORREF keeps red in its low byte, so 0x0000FF comes out as rgb(255,0,0).
std::string Color(COLORREF c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "rgb(%u,%u,%u)", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// A face as a bare word when it is one, else quoted.
std::string Face(const std::string& face) {
  // An empty face starts as not bare and so prints as "", which keeps the field visible. A space
  // also forces quotes: Arial stays bare, "Courier New" does not.
  bool bare = !face.empty();
  for (char c : face) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\\') bare = false;
  }
  return bare ? face : QuoteBytes(face);
}

struct Dumper {
  std::string operator()(const SelectFontOp& op) const { return "SelectFont font=" + Face(op.font); }
  std::string operator()(const SetTextColorOp& op) const {
    return "SetTextColor " + Color(op.color);
  }
  std::string operator()(const SetBkModeOp& op) const {
    // Modes other than 1 and 2 are printed as their number, so an unexpected value still shows in
    // the dump.
    return std::string("SetBkMode ") +
           (op.mode == 1 ? "TRANSPARENT" : op.mode == 2 ? "OPAQUE" : std::to_string(op.mode));
  }
  std::string operator()(const TextMetricsOp& op) const {
    return "GetTextMetrics font=" + Face(op.font) + " -> " + std::to_string(op.height);
  }
  std::string operator()(const TextExtentOp& op) const {
    return "GetTextExtent font=" + Face(op.font) + " " + QuoteBytes(op.text) + " -> " +
           std::to_string(op.cx);
  }
  std::string operator()(const TextExtentExOp& op) const {
    return "GetTextExtentEx font=" + Face(op.font) + " max=" + std::to_string(op.maxExtent) +
           " " + QuoteBytes(op.text) + " -> fit=" + std::to_string(op.fit) +
           " cx=" + std::to_string(op.cx);
  }
  std::string operator()(const DrawTextOp& op) const {
    char fmt[16];
    std::snprintf(fmt, sizeof fmt, "0x%X", op.format);
    return "DrawText font=" + Face(op.font) + " rect=" + Rect(op.rect) + " fmt=" + fmt +
           " -> " + std::to_string(op.result) + " " + QuoteBytes(op.text);
  }
  std::string operator()(const TextRunOp& op) const {
    // The leading spaces set a run apart from the DrawText line, which is pushed before the runs
    // drawn during that call.
    std::string s = "  TextRun font=" + Face(op.font) + " at=(" + std::to_string(op.x) + "," +
                    std::to_string(op.y) + ") clip=" + Rect(op.clip);
    if (op.underline) s += " underline";
    // Color 0 (black) is left out, so a run line without a color field means black.
    if (op.color != 0) s += " color=" + Color(op.color);
    return s + " " + QuoteBytes(op.text);
  }
  std::string operator()(const StartPageOp&) const { return "StartPage"; }
  std::string operator()(const EndPageOp&) const { return "EndPage"; }
};

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  std::string s = "\"";
  for (char c : bytes) {
    // The unsigned copy keeps a byte such as 0xE9 from becoming a negative number, which would
    // pass the range test wrongly and print as more than two hex digits.
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\b': s += "\\b"; break;
      // Backslash and quote are escaped too, so a literal backslash followed by n differs from a
      // real newline.
      case '\\': s += "\\\\"; break;
      case '"': s += "\\\""; break;
      default:
        if (u < 0x20 || u >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", u);
          s += buf;
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

// std::visit needs a Dumper overload for every alternative of Op; a new op without one does not
// compile.
std::string DumpOp(const Op& op) { return std::visit(Dumper{}, op); }

std::string DumpRecord(const Record& record) {
  std::string s;
  // Texts and faces have their line breaks escaped, so each op stays on one line. The last line
  // ends in a newline too, and an empty record gives an empty string.
  for (const Op& op : record) {
    s += DumpOp(op);
    s += '\n';
  }
  return s;
}

}  // namespace tarvel::dev
