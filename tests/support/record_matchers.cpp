// Helpers for reading the test device's record.
#include "support/record_matchers.h"

#include <cstring>

namespace tarvel::testing {

// Picks the text runs of one DrawText call out of a record and joins them into lines, and sets up
// the device, context and fonts that tests draw with. The count starts at -1, so n = 0 stops at
// the first DrawTextOp; a record with too few of them gives no runs, and so no lines.
std::vector<const dev::TextRunOp*> RunsOfDrawText(const dev::Record& record, int n) {
  std::vector<const dev::TextRunOp*> runs;
  int seen = -1;
  for (size_t i = 0; i < record.size(); ++i) {
    if (std::holds_alternative<dev::DrawTextOp>(record[i]) && ++seen == n) {
      for (size_t k = i + 1; k < record.size(); ++k) {
        const auto* run = std::get_if<dev::TextRunOp>(&record[k]);
        if (run == nullptr) break;
        runs.push_back(run);
      }
      break;
    }
  }
  return runs;
}

std::vector<std::string> DrawnLines(const dev::Record& record, int n) {
  std::vector<std::string> lines;
  int y = 0;
  int right = 0;
  for (const dev::TextRunOp* run : RunsOfDrawText(record, n)) {
    // The test for empty is needed because y starts at 0, where the first run may lie.
    if (lines.empty() || run->y != y) {
      lines.emplace_back();
      y = run->y;
    } else if (run->x != right) {
      // A run ending at 30 followed by one at x 48 on the same y gives "a|b"; one at x 30 gives
      // "ab".
      lines.back() += '|';
    }
    lines.back() += run->text;
    right = run->Right();
  }
  return lines;
}

GdiFixture::GdiFixture() : GdiFixture(dev::TestFont{}) {}

GdiFixture::GdiFixture(const dev::TestFont& defaults) : m_device(defaults) {
  m_hdc = CreateDeviceContext(&m_device);
  AddFont(dev::TestFont("text"));
  AddFont(dev::TestFont("alt", 12, 24, 4));
}

// The stock font goes in first, so that no font is deleted while the context still has it
// selected.
GdiFixture::~GdiFixture() {
  ::SelectObject(m_hdc, GetStockObject(SYSTEM_FONT));
  for (auto& [face, font] : m_fonts) delete font;
  DeleteDeviceContext(m_hdc);
}

CFont* GdiFixture::AddFont(const dev::TestFont& metrics) {
  m_device.DefineFont(metrics);
  auto* font = new CFont;
  font->CreatePointFont(100, metrics.face.c_str());
  m_fonts.emplace_back(metrics.face, font);
  return font;
}

void GdiFixture::Use(const char* face) {
  for (auto& [name, font] : m_fonts) {
    if (name == face) {
      dc()->SelectObject(font);
      m_device.ClearRecord();
      return;
    }
  }
  ADD_FAILURE() << "no font " << face;
}

}  // namespace tarvel::testing
