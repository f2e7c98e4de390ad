// The cursor-based wrapping against the plain reading, on random texts and fonts, without a
// device: same pieces, same flags, same remaining text after every piece.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "layout/fake_measure.h"
#include "layout/layout_engine.h"
#include "layout/layout_reference.h"
#include "platform/mbcs.h"

namespace {

using tarvel::layout::FontWidths;
using tarvel::layout::Piece;
using tarvel::layout::TakePiece;
using tarvel::layout::TextCursor;
using tarvel::testing::FakeMeasure;
using tarvel::testing::ReferenceWrap;

// Restores the process code page after a test that changes it.
class CodePageScope {
 public:
  explicit CodePageScope(int cp) : m_old(_getmbcp()) { _setmbcp(cp); }
  ~CodePageScope() { _setmbcp(m_old); }

 private:
  int m_old;
};

// A random text of every kind of byte the wrapper treats specially: words, delimiters, tabs,
// long words, CR LF, lone CR, CR CR, lone LF, backspaces, and the characters of several
// bytes of `codePage` (with lone lead bytes, or in UTF-8 the bad forms).
std::string RandomText(std::mt19937& rng, int codePage) {
  std::uniform_int_distribution<int> kind(0, 19);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> count(1, 12);
  std::string s;
  int parts = std::uniform_int_distribution<int>(0, 60)(rng);
  for (int p = 0; p < parts; ++p) {
    switch (kind(rng)) {
      case 0:
        s += "\r\n";
        break;
      case 1:
        s += "\r";
        break;
      case 2:
        s += "\r\r";
        break;
      case 3:
        s += "\n";
        break;
      case 4:
        s += "\t";
        break;
      case 5:
        s += " ";
        break;
      case 6:
        s += ".:;"[std::uniform_int_distribution<int>(0, 2)(rng)];
        break;
      case 7:
        s += "\b";
        break;
      case 8:  // a long word
        for (int i = 0, n = count(rng) * 6; i < n; ++i) s += static_cast<char>(letter(rng));
        break;
      case 9:
        if (codePage == 65001) {
          static const char* const kForms[] = {
              "\xC3\xA9",     "\xE6\xBC\xA2", "\xF0\x9F\x98\x80", "\xCC\x81",    "\x80",
              "\xE6\xBC",     "\xF0\x9F\x98", "\xC0\xAF",         "\xE0\x80\xAF", "\xED\xA0\x80",
              "\xF4\x90\x80\x80", "\xFF",     "\xC3"};
          s += kForms[std::uniform_int_distribution<size_t>(0, std::size(kForms) - 1)(rng)];
        } else if (codePage == 932) {  // a double-byte character, or a lone lead byte
          s += static_cast<char>(0x88 + std::uniform_int_distribution<int>(0, 8)(rng));
          if (std::uniform_int_distribution<int>(0, 4)(rng) > 0)
            s += static_cast<char>(0x9F + std::uniform_int_distribution<int>(0, 40)(rng));
        }
        break;
      case 10:
        if (codePage == 65001) {  // a long word of ASCII and two-byte letters, rarely broken
          for (int i = 0, n = count(rng) * 8; i < n; ++i) {
            const int k = std::uniform_int_distribution<int>(0, 99)(rng);
            if (k < 30) {
              s += "\xC3";
              s += static_cast<char>(0x80 + k);
            } else if (k == 30) {
              s += "\xC3";  // a lead byte alone
            } else if (k == 31) {
              s += "\x80";  // a stray continuation byte
            } else {
              s += static_cast<char>(letter(rng));
            }
          }
        }
        break;
      default:
        for (int i = 0, n = count(rng); i < n; ++i) s += static_cast<char>(letter(rng));
    }
  }
  return s;
}

void CheckSameAsReference(unsigned seed, int codePage) {
  std::mt19937 rng(seed);
  const int width = std::uniform_int_distribution<int>(1, 12)(rng);
  // Every other UTF-8 text in a font where every character has one width, as in a
  // fixed-pitch face: the runs then take two-byte characters in.
  const bool uniform = codePage == 65001 && seed % 2 == 0;
  FakeMeasure measure(width, uniform ? width : std::uniform_int_distribution<int>(2, 30)(rng),
                      std::uniform_int_distribution<int>(0, 12)(rng));
  // Some bytes get widths of their own, zero included.
  for (int i = 0, n = uniform ? 0 : std::uniform_int_distribution<int>(0, 8)(rng); i < n; ++i)
    measure.SetWidth(static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(rng)),
                     std::uniform_int_distribution<int>(0, 25)(rng));
  std::string source = RandomText(rng, codePage);
  const long long gutter = std::uniform_int_distribution<int>(0, 40)(rng);
  const long long available = std::uniform_int_distribution<int>(-10, 260)(rng);

  FontWidths widths(measure);
  CString text(source.data(), static_cast<int>(source.size()));
  TextCursor cursor{text.GetString(), static_cast<size_t>(text.GetLength()), 0, false};
  CString referenceText = text;
  bool continuation = false;
  bool referenceContinuation = false;
  for (int step = 0; !referenceText.IsEmpty(); ++step) {
    ASSERT_LT(step, 100000) << "seed " << seed << ": the reference does not end";
    CString expected =
        ReferenceWrap(measure, referenceText, available, gutter, referenceContinuation);
    Piece piece = TakePiece(widths, cursor, gutter, available, continuation);
    CString got;
    tarvel::layout::AppendPiece(cursor, piece, got);
    ASSERT_EQ(got, expected) << "seed " << seed << " step " << step << " got ["
                             << tarvel::testing::Escaped(got) << "] want ["
                             << tarvel::testing::Escaped(expected) << "] gutter " << gutter
                             << " avail " << available;
    ASSERT_EQ(continuation, referenceContinuation) << "seed " << seed << " step " << step;
    ASSERT_EQ(tarvel::layout::RemainingText(cursor), referenceText)
        << "seed " << seed << " step " << step;
  }
  EXPECT_TRUE(cursor.AtEnd()) << "seed " << seed;
}

TEST(LayoutWrapEngine, SameAsReferenceSingleByte) {
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    CheckSameAsReference(seed, 1252);
    if (HasFatalFailure()) return;
  }
}

TEST(LayoutWrapEngine, SameAsReferenceCodePage932) {
  CodePageScope cp(932);
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    CheckSameAsReference(seed, 932);
    if (HasFatalFailure()) return;
  }
}

TEST(LayoutWrapEngine, SameAsReferenceUtf8) {
  CodePageScope cp(65001);
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    CheckSameAsReference(seed, 65001);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
