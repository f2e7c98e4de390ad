// Who is who on the page: a POU's type and name (and a FUNCTION's return type) from its
// header line, the line that the listing itself leaves out.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::print {

/// A POU as its header line names it. Texts are bytes of the source (its code page).
struct PouIdentity {
  std::string type;        ///< "PROGRAM", "FUNCTION_BLOCK" or "FUNCTION"; empty: unknown
  std::string name;        ///< may be empty ("PROGRAM " alone)
  std::string returnType;  ///< a FUNCTION's, as written (": REAL" gives "REAL"); may be empty

  bool known() const { return !type.empty(); }
  /// "FUNCTION_BLOCK Conveyor", "FUNCTION Scale : REAL"; empty when unknown.
  std::string Text() const;
};

/// Reads a header line: one that starts with "PROGRAM ", "FUNCTION_BLOCK " or
/// "FUNCTION " (the keywords and the order in which the module recognises its header).
/// The name is the word after the blanks and tabs that follow; the return type is what
/// follows a ':' after the name, up to a comment ("(*", "//"), a ';' or the end, trimmed.
/// Name and return type are cut to 80 bytes. Returns an unknown identity for any other line.
PouIdentity ParsePouHeader(std::string_view line);

/// The identity of the first POU in the file at `path`, read as the module reads it: through
/// the protected-file class in text mode, plain files refused while a key is in force, with
/// `password` (null: the installation's default key; "" no key). Unknown when the file cannot
/// be opened with that password or holds no header line. File errors are not reported: the
/// print job reports them when it prints the file.
PouIdentity ReadPouIdentity(const std::string& path, const char* password);

}  // namespace tarvel::print
