// The page header line (and an element's caption): which texts go where, shortened or
// dropped so that nothing overlaps and nothing leaves the line, whatever the paper, the font
// size or the length of a path.
//
// The line: at the left the title, the POU ("FUNCTION_BLOCK Conveyor") and the file; at the
// right the date and the page ("Page 3 of 12"). Neighbours are `gap` apart, and so are the
// two sides. When everything does not fit, the line is made at the first of these steps at
// which it fits with the texts that the steps up to it shorten at their shortest; the room
// left then goes back to those texts, the POU first, then the title, then the file:
//  1. the file's folders are shortened in the middle ("proj/.../cell3/conveyor.st"), down to
//     ".../conveyor.st": the file's name stays whole;
//  2. the title is shortened at its end ("Bottling..."), down to its first character;
//  3. the date is dropped;
//  4. the title is dropped;
//  5. the file is dropped when the POU is known; when it is not, the file is what names the
//     element and is shortened in the middle instead, name and all;
//  6. the POU is shortened at its end;
//  7. the page becomes its short form ("3/12");
//  8. the POU (or the file standing for it) is dropped;
//  9. the page is dropped: the line is empty.
// Shortening marks the cut with "..." and never splits a double-byte character. Control
// bytes in the texts (a tab or a line feed in a file name) are shown as '?'.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::print {

/// The texts of a header line, bytes in the process code page. Empty texts take no room.
struct HeaderTexts {
  std::string title;
  std::string pou;   ///< the POU's identity; empty when unknown
  std::string file;  ///< the source's path
  std::string date;
  std::string page;       ///< "Page 3 of 12"
  std::string pageShort;  ///< "3/12"
};

/// One text placed on the line: from `left` to `right` (logical units, right exclusive),
/// drawn left-aligned in a single line.
struct HeaderPiece {
  std::string text;
  int left = 0;
  int right = 0;
};

/// The placed line.
struct HeaderLine {
  std::vector<HeaderPiece> pieces;  ///< left to right, never overlapping, inside the line
  int step = 0;                     ///< the last step of the order that was needed (0: none)
};

/// Width of a text in logical units, in the header's font.
using MeasureText = std::function<int(std::string_view)>;

/// Places `texts` on a line from `left` to `right` with `gap` between neighbours, by the
/// order above. Each distinct text is measured once where nothing needs shortening.
HeaderLine ComposeHeader(const HeaderTexts& texts, int left, int right, int gap,
                         const MeasureText& measure);

}  // namespace tarvel::print
