// PLCopen XML projects, the exchange format of IEC 61131-3 tools (namespaces tc6_0201,
// tc6_0200 and the older tc6.xsd), read as the Structured Text an engineer expects to see:
// one element per POU, per action, transition, method and property of a POU, one for the
// data types, one per configuration and per list of global variables.
//
// Reading is safe on any input:
// - No entity is ever expanded or read: a document type declaration that declares entities
//   and a reference to an entity other than the five of XML are errors, so neither a local
//   file nor an expansion bomb can come in through them.
// - Elements nested deeper than kMaxDepth levels are an error (the generator recurses over
//   types and values; the depth bounds it).
// - Invalid UTF-8 and characters XML forbids are errors; so is any malformed markup. Each
//   error names the line of the file.
// - The document is held once in memory, as the parser's tree (parsed in place where the
//   caller hands its bytes over); the ST that is made of it is about as large as the texts
//   it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::print::plcopen {

/// The deepest nesting of elements read.
constexpr int kMaxDepth = 256;

/// Whether `bytes` hold an XML document rather than ST: after any UTF-8 byte-order marks and
/// white space the first character is '<'; or they start with a UTF-16 byte-order mark, or
/// with '<' in UTF-16, followed by it. No ST source starts so.
bool LooksLikeXml(std::string_view bytes);

/// One element of a project, printed as one document element.
struct ProjectElement {
  /// What it is, as its first line names it: "PROGRAM", "FUNCTION_BLOCK", "FUNCTION",
  /// "TYPE", "VAR_GLOBAL", "CONFIGURATION", "ACTION", "TRANSITION", "METHOD", "PROPERTY".
  std::string keyword;
  std::string name;    ///< "" for the data types and a list of global variables without one
  std::string header;  ///< its first line: "FUNCTION Scale : REAL", "ACTION Reset:", "TYPE"
  /// The ST, in UTF-8: the header line, then every line up to and with the END line, each
  /// ended by '\n'.
  std::string text;
  int parent = -1;    ///< the element (a POU) it belongs to; -1 for a top-level one
  int firstLine = 0;  ///< the lines of the XML file it was made of, from 1
  int lastLine = 0;
};

/// What a project holds, in the order of its file.
struct Project {
  std::string name;     ///< the name of its content header; "" when it has none
  std::string version;  ///< the version of its namespace: "2.01", "2.0" or "1.0"
  size_t lines = 0;     ///< the lines of its file (line feeds, and a last line without one)
  std::vector<ProjectElement> elements;
  /// Extension data (the `data` of `addData` elements) that the listing does not show:
  /// vendor settings, object ids, folder structures, graphics.
  size_t skippedExtensions = 0;
};

/// Reads the PLCopen project in `bytes` (UTF-8 with or without its byte-order mark, UTF-16,
/// or ISO-8859-1 or windows-1252 as its declaration says). False with `*error` when it is no
/// well-formed XML or no PLCopen project: "line N: " and the reason, for a message after
/// "FILE: ". `*notProject` (when not null) is set when the file is well-formed XML of another
/// kind (another root element, or no PLCopen namespace).
bool ReadProject(std::string_view bytes, Project* project, std::string* error,
                 bool* notProject = nullptr);
/// The same on `*bytes`, which it may change: the document is parsed in place, so that a
/// large project is held in memory once (its bytes are of no use afterwards).
bool ReadProject(std::string* bytes, Project* project, std::string* error,
                 bool* notProject = nullptr);

}  // namespace tarvel::print::plcopen
