// protect-example: writes a protected POU source from a plain one, for the examples and
// tests. The password is read from the first line of a file, never from the command line.
// Usage: protect-example PLAIN PASSWORD_FILE OUT
#include <cstdio>
#include <string>

#include "source/crypt_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: protect-example PLAIN PASSWORD_FILE OUT\n");
    return 2;
  }
  auto slurp = [](const char* path, std::string* out) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    fclose(f);
    return true;
  };
  std::string text, password;
  if (!slurp(argv[1], &text) || !slurp(argv[2], &password)) {
    perror("protect-example");
    return 1;
  }
  password = password.substr(0, password.find_first_of("\r\n"));
  if (password.empty()) {
    fprintf(stderr, "protect-example: %s: the first line is empty\n", argv[2]);
    return 1;
  }
  MX_CCryptFile file;
  if (!file.CreateProtected(nullptr, argv[3], nullptr, password.c_str())) {
    fprintf(stderr, "protect-example: cannot create %s\n", argv[3]);
    return 1;
  }
  file.Write(text.data(), static_cast<UINT>(text.size()));
  file.Close();
  return 0;
}
