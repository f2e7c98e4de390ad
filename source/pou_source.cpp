// POU source extraction: skip to the header line, collect the body up to the closing line.
#include "source/pou_source.h"

#include <cstring>

#include "platform/cstring.h"
#include "platform/file.h"
#include "source/crypt_file.h"

namespace {

// A line "starts with" a keyword when the keyword's first occurrence is at position 0,
// which is the same as the line beginning with it.
bool StartsWith(const CString& line, const char* keyword) {
  return strncmp(line.GetString(), keyword, strlen(keyword)) == 0;
}

bool IsHeaderLine(const CString& line) {
  return StartsWith(line, "PROGRAM ") || StartsWith(line, "FUNCTION_BLOCK ") ||
         StartsWith(line, "FUNCTION ");
}

bool IsClosingLine(const CString& line) {
  return StartsWith(line, "END_PROGRAM") || StartsWith(line, "END_FUNCTION_BLOCK") ||
         StartsWith(line, "END_FUNCTION");
}

bool IsMarkerLine(const CString& line) {
  return line.Find("#info") >= 0 || line.Find("#end_info") >= 0;
}

}  // namespace

int ExtractPouSource(const char* pszPath, const char* pszPassword, CString* pOut) {
  MX_CCryptFile file;
  // Text mode (no typeBinary): ReadString drops every CR, so CR LF and LF sources read alike.
  const BOOL opened = file.OpenProtected(pszPath, CFile::typeText, nullptr, pszPassword, FALSE);
  if (opened) {
    // The body is at most the file's bytes plus a CR per line: room for a typical source
    // at once, so that appending line by line does not copy the text again and again.
    const ULONGLONG size = file.GetLength();
    if (size < 0x10000000u) pOut->Preallocate(static_cast<int>(size + size / 8));
    bool inBody = false;
    CString line;
    while (file.ReadString(line)) {
      if (!inBody) {
        inBody = IsHeaderLine(line);  // the header line itself is not collected
        continue;
      }
      if (IsClosingLine(line)) break;  // tested before the markers: it ends the body
      if (IsMarkerLine(line)) continue;
      *pOut += line;
      *pOut += "\r\n";
    }
    file.Close();
  }
  if (pOut->IsEmpty()) *pOut += "\r\n";
  return opened ? 1 : 0;
}
