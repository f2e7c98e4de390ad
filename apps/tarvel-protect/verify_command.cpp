// tarvel-protect verify: checks the source passwords stored in POU files with the workbench,
// under the installation's source-password key.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/common/escaped_name.h"
#include "apps/tarvel-protect/commands.h"
#include "source/source_password.h"
#include "workbench/source_key.h"

namespace tarvel::protect {

namespace {

// Turns the command line into a base folder and groups of three name parts, reads the configured
// key once, then checks and reports one POU at a time. Usage errors return before the key is read.
// A missing or malformed key adds a message on standard error but does not stop the run. Each
// result is printed as words and number, and anything other than valid makes the exit status a
// failure.
constexpr const char* kVerifyHelp =
    R"(Usage: tarvel-protect verify BASE PART1 PART2 PART3 [PART1 PART2 PART3]...
Verifies the source password stored in the protected POU file BASE/PART1/PART2/PART3.stf with
the workbench, under the installation's source-password key (settings: [SourcePassword] Key).
One line per POU on standard output, the result in words and its code:
  PART1/PART2/PART3: valid (1)
  PART1/PART2/PART3: not protected (-1)   empty, plain, or a header cut short
  PART1/PART2/PART3: refused (-2)         wrong or no key, a malformed or unknown password
  PART1/PART2/PART3: no base folder (-3)
  PART1/PART2/PART3: cannot open (-5)     missing, unreadable, no regular file, path too long
Nothing is changed, and no password or key is ever shown.
  -h, --help  this text
Exit status: 0 every POU valid, 1 some POU not valid, 2 usage error.
)";

const char* ResultWords(int result) {
  switch (result) {
    case kVerifyValid:
      return "valid";
    case kVerifyNoProtectedHeader:
      return "not protected";
    case kVerifyRefused:
      return "refused";
    case kVerifyNoBaseFolder:
      return "no base folder";
    case kVerifyCannotOpen:
      return "cannot open";
  }
  // Reached by a value without a case above; the caller prints the number too, so such a result
  // can still be told apart.
  return "unknown result";
}

// Writes through a volatile pointer, so the compiler has to keep the stores even though the buffer
// is not read again; it could drop a plain memset there.
void Wipe(void* p, size_t n) {
  volatile char* v = static_cast<volatile char*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

int RunVerify(int argc, char** argv) {
  std::vector<std::string> operands;
  ArgumentReader args(argc, argv);
  while (args.Next()) {
    if (args.IsOperand()) {
      operands.push_back(args.text());
    } else if (args.Is("--help", "-h")) {
      // Help wins as soon as it is met, whatever operands came before it; an unknown option
      // earlier on the line is reported first.
      fputs(kVerifyHelp, stdout);
      return kExitOk;
    } else {
      return UsageError("verify", "unknown option " + args.text());
    }
  }
  if (operands.empty()) return UsageError("verify", "no base folder given");
  // Seven operands pass, as 6 % 3 is 0, and give two POUs, at i = 1 and i = 4 in the loop below.
  // Five fail, as 4 % 3 is 1.
  if (operands.size() < 4 || (operands.size() - 1) % 3 != 0)
    return UsageError("verify", "each POU takes three name parts after the base folder");

  // Without a key every verification is refused; it still runs, so that each POU gets its
  // line, and the reason is told once. The key itself is never shown.
  SourcePasswordKey key = {};
  switch (ReadSourcePasswordKeySetting(&key)) {
    case SourcePasswordKeySetting::kPresent:
      break;
    case SourcePasswordKeySetting::kMissing:
      PrintEscaped(stderr,
                   "%s: no source-password key is configured ([SourcePassword] Key in %s)\n",
                   kProgram, SettingsFilePath().GetString());
      break;
    case SourcePasswordKeySetting::kMalformed:
      PrintEscaped(stderr,
                   "%s: the source-password key in %s is not four words of 1 to 8 hexadecimal "
                   "digits\n",
                   kProgram, SettingsFilePath().GetString());
      break;
  }

  const std::string& base = operands[0];
  int status = kExitOk;
  for (size_t i = 1; i + 2 < operands.size(); i += 3) {
    char block[kPasswordBlockBufferSize] = {};
    const int result = VerifyPouSourceFile(base.c_str(), key, operands[i].c_str(),
                                           operands[i + 1].c_str(), operands[i + 2].c_str(), block);
    Wipe(block, sizeof block);  // the stored password, deciphered
    const std::string pou = operands[i] + "/" + operands[i + 1] + "/" + operands[i + 2];
    PrintEscaped(stdout, "%s: %s (%d)\n", pou.c_str(), ResultWords(result), result);
    fflush(stdout);
    // Only ever moves towards failure, so a later valid POU cannot hide an earlier bad one.
    if (result != kVerifyValid) status = kExitFailed;
  }
  // Every return after the key is read comes below this line; a new early return above it would
  // have to wipe the key as well.
  Wipe(&key, sizeof key);
  // The stream's error flag stays set, so ferror also catches a line lost in the loop when this
  // last flush succeeds.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: standard output: %s\n", kProgram, strerror(errno));
    return kExitFailed;
  }
  return status;
}

}  // namespace tarvel::protect
