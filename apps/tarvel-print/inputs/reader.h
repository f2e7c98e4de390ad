// Readers: how one source of a run becomes the document elements that the module prints.
//
// How it works
// - A source is read once (ReadSnapshot, sources.h) into memory: its bytes, without a UTF-8
//   byte-order mark.
// - ReaderFor picks the reader by the first bytes: each reader bids, the highest bid reads
//   (plain Structured Text, protected Structured Text; a new kind of source is one new file
//   with one new reader and a line in ReaderFor).
// - The reader cuts the text into blocks and makes one Element of each, in file order. An
//   element's moduleText is the whole file that the module reads for it: the module prints
//   the lines between its header line and its END line, so a reader hands each element over
//   in that form: a header line the module knows ("PROGRAM Name"), the lines to print, and
//   for a protected source the whole enciphered again under the source's own key.
//   HandOverLines (hand_over.h) makes that text from a list of lines, with the rules every
//   reader keeps: trailing blanks and tabs dropped, tabs expanded at --tab-size, the lines
//   that the module would leave out gathered for the warnings. The Structured Text readers
//   cut their text into blocks with ReadStText (st_blocks.h).
// - The print job writes each moduleText to a private copy (SnapshotStore), hands the module
//   that copy's path, and walks the element list twice (count, draw). It knows nothing of
//   where an element came from: captions, contents entries and bookmarks are made from the
//   fields below.
//
// Writing a reader:
// 1. Derive from SourceReader; Bid on the first bytes (0: not this kind).
// 2. In Read, set result->codePage (the code page of the element texts: 65001 for UTF-8),
//    append the elements in the order they are to print, and a warning for anything of the
//    source that is not printed (nothing is dropped in silence).
// 3. Return false with *error only when nothing of the source can be printed at all; the
//    job then reports "FILE: ERROR" and goes on with the next source.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tarvel-print/inputs/encoding.h"

namespace tarvel::print {

/// What an element holds.
enum class ElementKind {
  kPou,          ///< a PROGRAM, FUNCTION_BLOCK or FUNCTION (or, nested, an action, a method)
  kDeclaration,  ///< a TYPE, VAR_GLOBAL, CONFIGURATION ... block
  kText,         ///< the text between blocks: comments, pragmas, anything else
};

/// One document element: one print through the module.
struct Element {
  ElementKind kind = ElementKind::kPou;
  /// What the element is, in UTF-8, for captions, contents and bookmarks:
  /// "FUNCTION_BLOCK FB_Doser", "FUNCTION Scale : REAL", "TYPE", "CONFIGURATION Cfg",
  /// "text before FB_Doser". Empty: unknown (the file alone is named).
  std::string caption;
  /// Its name alone, in UTF-8 ("FB_Doser", "TYPE"); may be empty.
  std::string name;
  /// The source lines it covers, from 1, header and END lines included; 0 when unknown.
  int firstLine = 0;
  int lastLine = 0;
  /// The element it is nested in (an action in its POU), as an index among the elements
  /// the reader gave for the same source (always an earlier one); -1 at the top level.
  int parent = -1;
  /// It goes on with the element before it, cut where a line could not be printed.
  bool continued = false;
  /// The bytes of the file the module reads for it (enciphered for a protected source).
  std::string moduleText;
};

/// Looks at a text of a source as the module will print it, bytes in code page `codePage`;
/// returns a warning for the source, or "" for none.
using TextLook = std::function<std::string(std::string_view text, int codePage)>;

/// What a reader is given.
struct ReadInput {
  std::string_view path;       ///< the source as the user gave it (for messages)
  bool belowFolder = false;    ///< found below a folder argument, not named itself
  std::string_view bytes;      ///< all of it, read once, without a byte-order mark
  /// The string `bytes` lies in, when a reader may use it up (a parse in place): `bytes` is
  /// then of no use after Read. Null: `bytes` stays as it is.
  std::string* ownBytes = nullptr;
  bool byteOrderMark = false;  ///< it began with one
  /// The password as the module gets it: "" for a plain source (no key), null for the
  /// installation's default key.
  const char* password = "";
  int encoding = kEncodingAuto;  ///< --encoding
  int fallback = 1252;           ///< the code page of sources that are not UTF-8
  int tabSize = 8;               ///< --tab-size: tabs stop every tabSize columns
  /// When not null, to be shown each text the module prints (LookAt), once its code page
  /// is known: the job names the characters no installed font draws.
  const TextLook* lookAt = nullptr;
};

/// What a reader gives.
struct ReadResult {
  int codePage = 1252;                ///< of the element texts (65001: UTF-8)
  std::vector<Element> elements;      ///< in print order
  std::vector<std::string> warnings;  ///< each printed as "FILE: warning: TEXT"
  bool byteOrderMark = false;         ///< the element texts lost a byte-order mark
  size_t lines = 0;  ///< lines of the source's text (deciphered), as CountLines counts them
  /// The name the source gives its project (a PLCopen project's content header); "" for none.
  std::string projectName;
};

/// One kind of source.
class SourceReader {
 public:
  virtual ~SourceReader() = default;
  /// How well this reader knows `bytes` (the start of a source, at least its first 512
  /// bytes when it has them): 0 not at all; the highest bid reads.
  virtual int Bid(std::string_view bytes) const = 0;
  /// Reads the source into `*result`; false with `*error` (the reason, for a message after
  /// "FILE: ") when nothing of it can be printed. The characters of UTF-8 texts are added to
  /// `*utf8` when it is not null (to check the fonts on what the run prints).
  virtual bool Read(const ReadInput& input, ReadResult* result, Utf8Characters* utf8,
                    std::string* error) const = 0;
};

/// Shows `text` (in `codePage`) to `in.lookAt` when there is one, adding its warning to
/// `*out`. Readers call it on the text of the source (all of it, once) they print.
void LookAt(const ReadInput& in, std::string_view text, int codePage, ReadResult* out);

/// Plain Structured Text: any source that no other reader claims (bid 1).
const SourceReader& PlainStReader();
/// Protected Structured Text: the first byte has bit 7 set (bid 10).
const SourceReader& ProtectedStReader();

/// The lines of `text`: its line ends (LF, CR LF, a CR alone), and a last line without one.
size_t CountLines(std::string_view text);
/// PLCopen XML projects: the content starts as XML does (bid 20; UTF-16 too, whose mark has
/// bit 7 set).
const SourceReader& PlcopenXmlReader();

/// The reader with the highest bid for `bytes`.
const SourceReader& ReaderFor(std::string_view bytes);

}  // namespace tarvel::print
