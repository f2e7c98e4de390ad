// The page header line (and an element's caption): which texts go where, shortened or
// dropped so that nothing overlaps and nothing leaves the line, whatever the paper, the font
// size or the length of a path.
//
// The line: at the left the title, the POU ("FUNCTION_BLOCK Conveyor") and the file; at the
// right the revision when there is one ("Revision r42", kept whole: it is dropped, never
// cut), the date and the page ("Page 3 of 12"). Neighbours are `gap` apart, and so are the
// two sides. When everything does not fit, the line is made at the first of these steps at
// which it fits with the texts that the steps up to it shorten at their shortest; the room
// left then goes back to those texts, the POU first, then the title, then the file:
//  1. the file's folders are shortened in the middle ("proj/.../cell3/conveyor.st"), down to
//     ".../conveyor.st": the file's name stays whole;
//  2. the title is shortened at its end ("Bottling..."), down to its first character;
//  3. the date is dropped;
//  4. the title is dropped;
//  5. the POU is shortened at its end; when it is not known, the file is what names the
//     element and is shortened in the middle instead, name and all;
//  6. the file is dropped when the POU is known (the file and lines say where a printed
//     line stands in the source: they go only once the POU is at its shortest);
//  7. the page becomes its short form ("3/12");
//  8. the POU (or the file standing for it) and the revision are dropped;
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
  std::string revision;   ///< "Revision r42"; empty when none is given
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

/// A footer line as the user writes it: text with fields in braces, `{title}`, `{revision}`,
/// `{date}`, `{time}`, `{page}`, `{pages}`, `{file}`, `{pou}`, `{hash}`; "{{" and "}}" stand
/// for a brace.
struct FooterTemplate {
  struct Segment {
    std::string literal;  ///< text as it stands, when `field` is empty
    std::string field;    ///< the field's name without braces
  };
  std::vector<Segment> segments;
  bool empty() const { return segments.empty(); }
};

/// Reads `text` into `*out`; false with `*error` for an unknown field or a lone brace.
bool ParseFooter(const std::string& text, FooterTemplate* out, std::string* error);

/// The fields' values on one page (bytes in the process code page; empty: nothing).
struct FooterValues {
  std::string title, revision, date, time, page, pages, file, pou, hash;
};

/// The footer of one page, shortened to `width` by the header's order, each step acting on
/// its fields: 1. {file}'s folders shortened in the middle; 2. {title} shortened at its end;
/// 3. {date} and {time} dropped; 4. {title} dropped; 5. {pou} shortened at its end, or
/// {file} shortened in the middle, name and all, when {pou} is unknown; 6. {file} dropped
/// when {pou} is known; 7. {pou},
/// {file}, {revision} and {hash} dropped; 8. {page} and {pages} dropped. What is still too
/// wide then, the written text alone, is cut at its end.
std::string ComposeFooter(const FooterTemplate& footer, const FooterValues& values, int width,
                          const MeasureText& measure);

}  // namespace tarvel::print
