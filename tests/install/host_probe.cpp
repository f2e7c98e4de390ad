// A host built against an installed tree, as a workbench would be: it includes the module's
// interface, links the platform library, loads the module given on its command line and
// finds the four entry points. Exit 0 when all of that works.
#include <dlfcn.h>

#include <cstdio>

#include "tarvel/print_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host_probe MODULE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    fprintf(stderr, "host_probe: %s\n", dlerror());
    return 1;
  }
  const char* const names[] = {"KWPrnLoad", "KWPrnRelease", "KWPrnGetNbFolio", "KWPrnDrawFolio"};
  for (const char* name : names) {
    if (dlsym(module, name) == nullptr) {
      fprintf(stderr, "host_probe: %s is missing\n", name);
      return 1;
    }
  }
  // The record the host fills, from the installed header; its string from the platform
  // library the host links.
  PrnRequest request{};
  request.strSourcePath = "probe.st";
  printf("module loaded, request of %zu bytes, path %s\n", kPrnRequestUsedSize,
         static_cast<const char*>(request.strSourcePath));
  dlclose(module);
  return 0;
}
