// UTF-8 bodies laid out and drawn on the test device, each beside the same line structure
// in 1252: pieces start and end on character boundaries, the numbering is the same, and
// every byte of the body is drawn once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/job.h"
#include "host/registry.h"
#include "layout/layout_reference.h"
#include "layout/pagination.h"
#include "platform/mbcs.h"
#include "render/folio_draw.h"
#include "support/record_matchers.h"

extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

using tarvel::dev::DrawTextOp;
using tarvel::testing::Escaped;
using tarvel::testing::OpsOf;

constexpr UINT kNumber = 0x852;
constexpr UINT kPiece = 0x850;

// Source lines of UTF-8 text, valid and not.
struct Text {
  const char* what;
  const char* line;
};
const Text kTexts[] = {
    {"German",
     "Temperatur := 25; (* \xC2\xB0"
     "C *) Gr\xC3\xB6\xC3\x9F"
     "e := Ma\xC3\x9F.\xC3\x9C"
     "bertrag;"},
    {"French",
     "\xC3\x89l\xC3\xA9ment \xC3\xA0 c\xC3\xB4t\xC3\xA9 : gar\xC3\xA7on, o\xC3\xB9 \xC3\xA7"
     "a ?"},
    {"Greek", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 := \xCE\xB1 + \xCE\xB2; \xCE\xBB"},
    {"Cyrillic",
     "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82\xD1\x87\xD0\xB8\xD0\xBA := \xD0\xA1\xD1\x87\xD1\x91\xD1\x82 "
     "+ 1;"},
    {"CJK",
     "\xE6\xB8\xA9\xE5\xBA\xA6 := \xE8\xA8\xAD\xE5\xAE\x9A\xE5\x80\xA4; (* "
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E *)"},
    {"a 4-byte emoji", "Status := '\xF0\x9F\x98\x80'; ok\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
    {"combining marks", "Cafe\xCC\x81 := n\xCC\x83o\xCC\x88;"},
    {"stray continuation bytes",
     "a\x80"
     "b \x80\x80 c\xBF;"},
    {"truncated sequences", "x\xE6\xBC y\xF0\x9F\x98 z\xC3"},
    {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF end"},
    {"surrogates", "\xED\xA0\x80 \xED\xBF\xBF;"},
    {"above U+10FFFF and never-UTF-8 bytes", "\xF4\x90\x80\x80 \xF5\x80 \xFF\xFE"},
    {"a bad byte right before CR LF", "ende\xC3"},
    {"a bad byte right before a tab", "\xE2\x82\tnext\xE6\xBC\xA2\t\xF0\x9F"},
};

// The body of one text: the line, the line three times (wider than the folio), an empty
// line, and the line's characters as one word longer than the folio.
std::string BodyOf(const std::string& line) {
  std::string word;
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '.' && c != ':' && c != ';') word += c;
  return line + "\r\n" + line + " " + line + " " + line + "\r\n\r\n" + word + word + word + word +
         "\r\n";
}

// The same line structure in 1252: every character that is not ASCII becomes one 'x'. On the
// test device a UTF-8 character is as wide as a 1252 byte.
std::string SameStructureIn1252(const std::string& body) {
  std::string out;
  for (size_t i = 0; i < body.size();) {
    const int len = tarvel::CharLength(tarvel::CurrentCharRule(), body.data() + i, body.size() - i);
    const unsigned char c = static_cast<unsigned char>(body[i]);
    out += (len > 1 || c >= 0x80) ? 'x' : body[i];
    i += static_cast<size_t>(len);
  }
  return out;
}

// The character boundaries of `s`, by the process code page.
std::vector<bool> Boundaries(const std::string& s) {
  std::vector<bool> at(s.size() + 1, false);
  for (size_t i = 0; i < s.size();) {
    at[i] = true;
    i += static_cast<size_t>(
        tarvel::CharLength(tarvel::CurrentCharRule(), s.data() + i, s.size() - i));
  }
  at[s.size()] = true;
  return at;
}

struct Piece {
  int number = 0;  // 0: not numbered
  std::string text;
};

class RenderUtf8 : public ::testing::Test {
 protected:
  RenderUtf8() {
    m_text = m_gdi.AddFont(tarvel::dev::TestFont("text", 10, 20, 2));
    m_alt = m_gdi.AddFont(tarvel::dev::TestFont("alt", 10, 20, 2));
    m_gdi.device().SetRecordMeasuring(false);
  }
  ~RenderUtf8() override {
    KWPrnRelease();
    _setmbcp(1252);
  }

  // Lays `body` out in folios 15 characters wide beside the gutter and 5 pieces tall, then
  // draws every folio; returns the pieces drawn, in order.
  std::vector<Piece> LayOutAndDraw(const std::string& body) {
    KWPrnRelease();
    PrnRequest r{};
    r.hDC = m_gdi.hdc();
    r.pTextFont = m_text;
    r.pAltFont = m_alt;
    r.rcFirst = RECT{0, 0, 181, 6 * 22};  // the gutter "5  " is 30 wide
    r.rcNext = r.rcFirst;
    KWPrnLoad(&r);
    RECT work = r.rcFirst;
    int count = 1;
    LayoutFolios(r, CString(body.data(), static_cast<int>(body.size())), work, count);
    std::vector<Piece> pieces;
    CObArray* list = FindFolioList(RequestKey(r));
    if (list == nullptr) {
      ADD_FAILURE() << "no folio list";
      return pieces;
    }
    for (int f = 0; f < list->GetSize(); ++f) {
      const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(f));
      m_gdi.device().ClearRecord();
      g_nDrawLineNumber = job->m_nFirstLine;
      g_nGutterWidth = job->m_nGutterWidth;
      job->Draw(&r);
      Piece piece;
      for (const DrawTextOp* op : OpsOf<DrawTextOp>(m_gdi.device().record())) {
        if (op->format == kNumber) {
          piece.number = std::stoi(op->text);
          continue;
        }
        // One line each: DrawText never had to break a piece.
        EXPECT_EQ(op->result, 20) << Escaped(CString(op->text.c_str()));
        if (op->format == kPiece) piece.text = op->text;
        pieces.push_back(piece);
        piece = Piece();
      }
    }
    return pieces;
  }

  tarvel::testing::GdiFixture m_gdi;
  CFont* m_text = nullptr;
  CFont* m_alt = nullptr;
};

TEST_F(RenderUtf8, PiecesKeepCharactersWholeAndNumberAsIn1252) {
  for (const Text& t : kTexts) {
    SCOPED_TRACE(t.what);
    ASSERT_EQ(_setmbcp(65001), 0);
    const std::string body = BodyOf(t.line);
    const std::vector<bool> boundary = Boundaries(body);
    const std::string shadow = SameStructureIn1252(body);
    const std::vector<Piece> pieces = LayOutAndDraw(body);

    // Every byte drawn once, in order; each piece starts and ends on a character boundary.
    std::string joined;
    for (const Piece& p : pieces) {
      if (p.number != 0 && !joined.empty()) joined += "\r\n";
      EXPECT_TRUE(boundary[joined.size()]) << "a piece starts inside a character";
      joined += p.text;
      EXPECT_TRUE(boundary[joined.size()]) << "a piece ends inside a character";
    }
    joined += "\r\n";
    EXPECT_EQ(Escaped(CString(joined.c_str())), Escaped(CString(body.c_str())));

    // The same pieces, character for character, and the same numbers as in 1252.
    ASSERT_EQ(_setmbcp(1252), 0);
    const std::vector<Piece> expected = LayOutAndDraw(shadow);
    ASSERT_EQ(_setmbcp(65001), 0);
    ASSERT_EQ(pieces.size(), expected.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(pieces[i].number, expected[i].number);
      EXPECT_EQ(SameStructureIn1252(pieces[i].text), expected[i].text);
    }
    EXPECT_GT(pieces.size(), 5u) << "the long lines were wrapped";
  }
}

}  // namespace
