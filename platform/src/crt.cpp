// Hexadecimal scanning with a 32-bit long, and the "C" locale's letters and digits.
#include "platform/crt.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

namespace tarvel {

int ScanHexLong(const char* psz, LONG* pValue) {
  if (psz == nullptr || pValue == nullptr) return 0;
  const char* p = psz;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  bool digits = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    digits = true;  // the 0 of the prefix is a digit
  }
  uint32_t value = 0;
  for (int d; (d = HexDigit(*p)) >= 0; ++p) {
    value = (value << 4) | static_cast<uint32_t>(d);
    digits = true;
  }
  if (!digits) return 0;
  if (negative) value = 0u - value;
  *pValue = static_cast<LONG>(value);
  return 1;
}

bool IsAlnumByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace tarvel

FILE* tarvel::OpenRegularFileForReading(const char* pszPath) {
  if (pszPath == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return nullptr;
  }
  // Reads of a regular file do not care for O_NONBLOCK, but it is cleared all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}
