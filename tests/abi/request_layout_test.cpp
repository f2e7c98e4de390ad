// Prints and checks the offsets of the request record. Built natively by CMake and with
// -m32 by check_request_layout_m32.sh, where it must match the shared 32-bit record.
#include <cstddef>
#include <cstdio>

#include "tarvel/print_module.h"

namespace {

// The offset is what this build's compiler gives, expected32 where the 32-bit record has the
// field; the two are compared only in a build with 4-byte pointers.
struct Field {
  const char* name;
  size_t offset;
  size_t expected32;
};

}  // namespace

int main() {
  const Field fields[] = {
      {"hDC", offsetof(PrnRequest, hDC), 0},
      {"rcFirst", offsetof(PrnRequest, rcFirst), 4},
      {"rcNext", offsetof(PrnRequest, rcNext), 20},
      {"rcUsed", offsetof(PrnRequest, rcUsed), 36},
      {"pTextFont", offsetof(PrnRequest, pTextFont), 52},
      {"reserved56", offsetof(PrnRequest, reserved56), 56},
      {"pAltFont", offsetof(PrnRequest, pAltFont), 60},
      {"nFolio", offsetof(PrnRequest, nFolio), 64},
      {"nKey0", offsetof(PrnRequest, nKey0), 68},
      {"reserved72", offsetof(PrnRequest, reserved72), 72},
      {"lKey1", offsetof(PrnRequest, lKey1), 84},
      {"lKey2", offsetof(PrnRequest, lKey2), 88},
      {"lKey3", offsetof(PrnRequest, lKey3), 92},
      {"lPouId", offsetof(PrnRequest, lPouId), 96},
      {"reserved100", offsetof(PrnRequest, reserved100), 100},
      {"strSourcePath", offsetof(PrnRequest, strSourcePath), 112},
  };
  // With 8-byte pointers the pointer fields widen and push later ones down, so a native build
  // prints the table without judging it.
  const bool is32 = sizeof(void*) == 4;
  int failures = 0;
  for (const Field& f : fields) {
    bool ok = !is32 || f.offset == f.expected32;
    printf("%-14s %3zu%s\n", f.name, f.offset, ok ? "" : "  WRONG");
    failures += ok ? 0 : 1;
  }
  printf("used size      %3zu\n", kPrnRequestUsedSize);
  // The last field, strSourcePath, starts at 112 and takes one 4-byte pointer: 112 + 4 = 116.
  if (is32 && kPrnRequestUsedSize != 116) ++failures;
  // Holds in both builds: a CString of more than one pointer would not fit its place in the
  // record.
  if (sizeof(CString) != sizeof(void*)) ++failures;
  if (failures != 0) {
    // The non-zero exit status is what makes the calling test or script fail.
    printf("%d layout error(s)\n", failures);
    return 1;
  }
  printf("%s layout ok\n", is32 ? "32-bit" : "native");
  return 0;
}
