// The layout's private core: measuring with cached advances, and taking pieces off a text
// through a cursor, so that laying out a whole text is linear in its length.
#pragma once

// How it works
// ============
//
// Terms. A source line is the text up to and including a CR; the line that wrapping works on
// is that stretch followed by one LF (so a placed source line always ends in CR LF), and the
// text then loses the CR and one LF or CR right after it. A piece is one printed line. A word
// is a run of characters up to and including a delimiter (blank, tab, full stop, colon,
// semicolon, LF); the last run of a line without delimiter is a word too. Characters are
// those of the process code page, cut by tarvel::CharLength: a character of several bytes (a
// double-byte character, a UTF-8 sequence) is one character in every search and every
// measure, and no cut separates its bytes. A byte that begins no valid character (a lead
// byte before a byte below 0x40, a bad UTF-8 byte) is a character of its own, and the byte
// after it keeps its own meaning (a CR still ends the line, a blank is still a delimiter).
//
// Widths. The width of a string is the sum of its characters' advances in the measuring font
// (the request's alternate font), with one exception: a tab moves the pen to the next tab
// stop strictly to the right, stops lying every 8 average character widths from the start of
// the piece. That is how DrawText will expand the tab when the piece is drawn in the text
// rectangle after the gutter, so what layout judges to fit is drawn on one line (in the
// alternate font, or in a text font no wider than it). Every
// measure of a piece therefore starts at pen 0 at the piece's first character. CR and LF
// count with their own advances. Advances are cached once per font (single bytes up front,
// from one extent call; longer characters, and lead bytes alone, on first use); a
// negative advance is taken as 0, so widths never shrink as a string grows.
//
// Wrapping (one piece, G the gutter width, A the available width):
//   W1  Empty text: empty piece, nothing changes.
//   W2  The whole line fits (G + width < A, strictly) : the piece is the line with CR LF.
//   W3  Otherwise words are added while G + width of the piece so far, that word included,
//       is < A. The first word that does not fit ends the piece: when the piece holds words,
//       that word and the rest of the line go back in front of the text and the
//       continuation flag is set. Except when that word is the line's CR LF alone (every
//       word fits, only the line end does not): put back, it would come out as an empty
//       continuation line, so the piece ends its line with it and the flag stays clear.
//   W4  When the piece is still empty, the word is cut between characters: the piece takes
//       the longest proper prefix (on a character boundary) that fits, the rest of the line
//       goes back and the continuation flag is set; but when only the line's final LF would
//       go back, the piece takes the whole line with CR LF and the flag is cleared.
//   W5  When not even the word's first character fits beside the gutter, the piece takes
//       that one character (drawn clipped): every call shortens the text by at least one byte.
//   Invariants: what goes back is always a suffix of the line, with the line's CR LF; the text
//   that remains is always a suffix of the original text (a line's CR LF being put back is
//   equivalent to the original bytes after the CR, whatever they were), so a cursor into the
//   original text replaces every string copy. Each byte is scanned a bounded number of times:
//   a scan stops at the first character that passes the width (widths never shrink), and only
//   the word that did not fit is scanned again by the next piece. Runs of letters are measured
//   by a table (two bytes a step), or by their length when every letter has one advance (in
//   UTF-8 by their count of characters, when the two-byte characters have that advance too:
//   the accented letters of a fixed-pitch face); the last word end of a run is looked for
//   backwards, and only when it matters.
//
// Pagination (one folio, N = height / line height, truncated):
//   P1  A folio holds at most N - 1 pieces. A folio less than two line heights tall (also one
//       upside down, or a font whose line height is 0 or less, which is never divided by)
//       holds one piece, so that layout always ends and loses nothing.
//   P2  The folio text is the pieces in order; a continuation piece that follows another
//       piece on the same folio gets one CR in front; nothing else is added.
//   P3  The next-line counter rises by one before each piece that begins a source line. A
//       folio whose first piece continues the line broken at the end of the folio before is
//       marked (`m_bStartsInsideLine`), so that drawing leaves that piece unnumbered and every
//       source line shows its own number once, beside its first piece.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/mbcs.h"

class CDC;

namespace tarvel::layout {

/// What layout needs of a font: the width of a string, as GetTextExtentPoint32A measures it
/// (every character its advance, tabs not expanded), and the average character width, which
/// spaces the tab stops. Widths in logical units.
class Measure {
 public:
  virtual ~Measure() = default;
  /// Width of `n` bytes at `s`; a character of several bytes counts as one character.
  virtual int Extent(const char* s, int n) = 0;
  /// The width of the first k bytes of `s` in `dx[k - 1]`, for k from 1 to `n`, as
  /// GetTextExtentExPointA gives them (every byte of a character of several bytes carries the
  /// width after it).
  virtual void Extents(const char* s, int n, int* dx) = 0;
  /// tmAveCharWidth of the font.
  virtual int AveCharWidth() = 0;
};

/// Measures on a device context with the font selected into it at the time of each call.
class DcMeasure final : public Measure {
 public:
  explicit DcMeasure(CDC* pDC) : m_pDC(pDC) {}
  int Extent(const char* s, int n) override;
  void Extents(const char* s, int n, int* dx) override;
  int AveCharWidth() override;

 private:
  CDC* m_pDC;
};

/// Character classes for the scanning loops.
enum : unsigned char {
  kPlain = 0,
  kDelimiter = 1,  ///< blank, full stop, colon, semicolon, LF
  kTab = 2,        ///< a delimiter that jumps to the next tab stop
  kLead = 3,       ///< may begin a character of several bytes (in UTF-8: every byte >= 0x80)
  kCarriageReturn = 4,
};

/// Cached widths of one font. Built once per font and code page (the code page must not
/// change while it is used); the Measure must outlive it.
class FontWidths {
 public:
  explicit FontWidths(Measure& measure);

  /// Advance of single byte `b`, which is not a lead byte.
  int Single(unsigned char b) const { return m_single[b]; }
  /// Advance of a byte of class kLead that is a character of its own (a lone lead byte, or
  /// in UTF-8 a bad byte), measured on first use: it is rarely needed.
  int LoneLead(unsigned char b);
  /// Advance of the character of `length` (> 1) bytes at `p`, as CharLength cut it.
  int LongChar(const unsigned char* p, int length);
  /// Advance of the two-byte UTF-8 character `lead`,`trail` when it was measured already
  /// (LongChar), else -1; for the scanning loops.
  int TwoByteUtf8(unsigned char lead, unsigned char trail) const {
    return m_twoByte[((lead & 0x1F) << 6) | (trail & 0x3F)];
  }
  /// True when every two-byte UTF-8 character advances UniformAdvance(): measured, all of
  /// them in one call, when first asked (a text that has such characters).
  bool TwoByteUniform();
  /// TwoByteUniform() when it was asked already, else false.
  bool TwoByteUniformKnown() const { return m_twoByteUniform == 1; }
  /// The code page's rule, as it was when the widths were built.
  const CharRule& rule() const { return m_rule; }
  /// Pen position after a tab at `pen` (>= 0).
  int64_t AfterTab(int64_t pen) const {
    // Without an average width there are no stops, and a tab takes no room (as DrawText).
    return m_tabInterval > 0 ? (pen / m_tabInterval + 1) * m_tabInterval : pen;
  }
  /// The advance shared by every letter and word end (every byte of FastAdvances that is not
  /// -1) in a single-byte or UTF-8 code page, or -1 when they differ or the code page is a
  /// double-byte one.
  int UniformAdvance() const { return m_uniform; }
  /// Distance between tab stops; 0 when the font has no average width.
  int64_t TabInterval() const { return m_tabInterval; }
  unsigned char Class(unsigned char b) const { return m_class[b]; }
  /// For the scanning loop, one load per byte: the advance of a letter or of a blank, full
  /// stop, colon, semicolon or LF; -1 for a byte that needs more care (tab, CR, kLead, NUL:
  /// the NUL after the text ends every run).
  const int* FastAdvances() const { return m_fast; }
  /// The same for two bytes at once, indexed by the first byte plus 256 times the second:
  /// their advances summed, or -1 when either needs more care; null until `MakePairs`.
  const int16_t* PairAdvances() const { return m_pairs.empty() ? nullptr : m_pairs.data(); }
  /// Builds the table of byte pairs (128 KB), worth it for laying out a whole text.
  void MakePairs();
  /// Width of `n` bytes at `s` starting at pen 0, tabs expanded (the layout's width).
  int64_t Width(const char* s, size_t n);

 private:
  static constexpr size_t kPages = 0x110000 >> 8;

  Measure& m_measure;
  CharRule m_rule;
  int m_single[256];
  int m_fast[256];
  unsigned char m_class[256];
  int m_tabInterval;
  int m_uniform = -1;
  // Advances of characters of several bytes, 256 keys a page, -1 until measured: a
  // double-byte character's key is lead x 256 + trail, a UTF-8 character's its code point.
  std::vector<std::unique_ptr<int[]>> m_pages;
  int m_twoByte[0x800];  // two-byte UTF-8 characters by code point, -1 until measured
  int m_twoByteUniform = -1;  // TwoByteUniform(): -1 not known yet, else 0 or 1
  std::vector<int16_t> m_pairs;
};

/// A piece: bytes [begin, end) of the text, followed by one LF when `addLineFeed` (the
/// piece then ends its source line with CR LF).
struct Piece {
  size_t begin = 0;
  size_t end = 0;
  bool addLineFeed = false;
};

/// The part of a text not laid out yet: the bytes from `pos` to `size`. `pos` is always on a
/// character boundary. `data[size]` is a NUL, as in every CString.
struct TextCursor {
  const char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  /// The cursor lies inside a source line that has been taken off the text, whose CR LF
  /// therefore stands for the bytes after its CR (see RemainingText).
  bool inLine = false;
  bool AtEnd() const { return pos >= size; }
};

/// Takes the next piece off the front of the text (rules W1 to W5): advances `cursor` past
/// what is placed, sets `continuation` when the piece ends inside its source line and
/// clears it in the W4 LF case, leaves it unchanged otherwise. `gutter` and `available` in
/// logical units.
Piece TakePiece(FontWidths& widths, TextCursor& cursor, int64_t gutter, int64_t available,
                bool& continuation);

/// Appends the piece's characters to `out` (a CString).
void AppendPiece(const TextCursor& cursor, const Piece& piece, CString& out);

/// The remaining text at `cursor` as the string-based rules would leave it: when the cursor
/// lies inside a source line whose CR is not followed by LF, that line's CR LF is spelled
/// out (equivalent for all later layout, and what the string-in/string-out calls return).
CString RemainingText(const TextCursor& cursor);

/// Position of the first CR at or after `from` (a character boundary), or `size`.
size_t FindCarriageReturn(const char* data, size_t size, size_t from);

}  // namespace tarvel::layout
