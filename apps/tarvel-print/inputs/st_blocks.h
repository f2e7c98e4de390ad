// Cutting a Structured Text source into its top-level blocks, in file order: the POUs
// (PROGRAM, FUNCTION_BLOCK, FUNCTION to their END_ line), the declaration blocks (TYPE,
// VAR_GLOBAL, VAR_CONFIG, CONFIGURATION, and the other top-level KEYWORD ... END_KEYWORD
// pairs: RESOURCE, INTERFACE, NAMESPACE, CLASS, METHOD, PROPERTY, ACTION), and the text
// between them.
//
// Keywords are matched as ST matches them: in any case, after the blanks and tabs that
// begin the line. A block starts at a line whose first word is its keyword followed by a
// blank, a tab or the end of the line. A POU ends at the first later line that begins with
// its END keyword followed by anything that cannot continue a word (a blank, a tab, ';', a
// comment, the end of the line); a declaration block at its END keyword standing as a word
// anywhere in code, its header line included (`TYPE E : (Idle, Run); END_TYPE`). Comments
// ((* *), which nest; /* */; //) and string literals ('...' and "...", with $ escapes; a
// string ends at the end of its line at the latest) are skipped, so a keyword in them starts
// and ends nothing. A block without its END line runs to the end of the source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/tarvel-print/inputs/reader.h"

namespace tarvel::print {

/// One top-level block; lines are 0-based indexes into the lines cut.
struct StBlock {
  ElementKind kind = ElementKind::kText;
  std::string_view keyword;  ///< in capitals ("FUNCTION_BLOCK", "TYPE"); empty for text
  std::string name;          ///< the word after the keyword, as written; may be empty
  size_t first = 0;          ///< its first line (the header of a block)
  size_t last = 0;           ///< its last line (the END line of a closed block)
  bool closed = true;        ///< its END line was found (text: always)
};

/// The lines of `text`, cut at LF, with every CR left out (as the module reads a source).
/// When `text` holds a CR the lines point into `*storage`, else into `text`.
std::vector<std::string_view> SplitLines(std::string_view text, std::string* storage);

/// The blocks of `lines`, in order, covering every line once (stretches of text included).
std::vector<StBlock> CutStBlocks(const std::vector<std::string_view>& lines);

/// Reads the Structured Text `text` (bytes of `codePage`) into `out`: its elements (one per
/// block, captions in UTF-8, the module's texts made by HandOverLines) and the warnings for
/// unclosed blocks and for what the module's rules leave out.
void ReadStText(std::string_view text, int codePage, int tabSize, ReadResult* out);

}  // namespace tarvel::print
