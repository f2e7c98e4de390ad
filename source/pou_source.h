// Reading a POU's source file (plain or protected) and keeping the body of its first POU.
#pragma once

class CString;

/// Opens `pszPath` through MX_CCryptFile (text mode, plain files refused while a key is in
/// force) and appends to `*pOut` the body of the file's first POU: the lines after its
/// header line ("PROGRAM ", "FUNCTION_BLOCK " or "FUNCTION " at the start of a line) up to
/// its closing line (a line starting with "END_PROGRAM", "END_FUNCTION_BLOCK" or
/// "END_FUNCTION"), without the lines that contain "#info" or "#end_info". Every line
/// appended ends with CR LF; CR bytes inside the file's lines are dropped. When nothing was
/// appended, one CR LF is, so the text always holds at least one line.
///
/// `pszPassword`: NUL-terminated, or null for the installation's default key (only its
/// first 20 bytes count). Returns 1 when the file was opened and accepted, 0 when it was not
/// (missing, unreadable, empty, wrong password, plain while a key is in force). File errors
/// while reading raise CFileException*, which is not caught.
int ExtractPouSource(const char* pszPath, const char* pszPassword, CString* pOut);
