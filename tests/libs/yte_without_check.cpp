// A YTE library for tests that lacks YTEIsValidPOUSourcePassword.
extern "C" __attribute__((visibility("default"))) int YTEGetPOUEnteredAttributes(void*, int, char*,
                                                                                 int*) {
  return 0;
}
