// A YTE library for tests: YTEIsValidPOUSourcePassword appends its six texts to the file
// named by TARVEL_FAKE_YTE_LOG, each as "<length>:<bytes>\n", and returns the number in
// TARVEL_FAKE_YTE_RESULT (1 when unset). It keeps nothing in memory: a caller frees it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" __attribute__((visibility("default"))) int YTEIsValidPOUSourcePassword(
    const char* base, const char* da, const char* part1, const char* part2, const char* part3,
    const char* block) {
  if (const char* log = getenv("TARVEL_FAKE_YTE_LOG")) {
    if (FILE* f = fopen(log, "ab")) {
      for (const char* s : {base, da, part1, part2, part3, block}) {
        if (s == nullptr) {
          fputs("null\n", f);
        } else {
          fprintf(f, "%zu:", strlen(s));
          fwrite(s, 1, strlen(s), f);
          fputc('\n', f);
        }
      }
      fclose(f);
    }
  }
  const char* result = getenv("TARVEL_FAKE_YTE_RESULT");
  return result != nullptr ? atoi(result) : 1;
}
