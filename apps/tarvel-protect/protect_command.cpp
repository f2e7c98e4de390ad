// tarvel-protect protect and unprotect: replace each file by its protected form or by its
// plain text, through the conversions of source/crypt_convert.h.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "apps/common/escaped_name.h"
#include "apps/common/passwords.h"
#include "apps/tarvel-protect/commands.h"
#include "platform/file_services.h"
#include "platform/file_steps.h"
#include "source/crypt_convert.h"
#include "source/crypt_file.h"
#include "workbench/source_key.h"

namespace tarvel::protect {

namespace {

constexpr const char* kProtectIntro = R"(Usage: tarvel-protect protect [OPTIONS] FILE...
Replaces each FILE by its protected form: a marker byte, the password block, then the
text enciphered. One line per file on standard output says what was done.
A file that is protected already is protected once more (it then needs two unprotects).
)";

constexpr const char* kUnprotectIntro = R"(Usage: tarvel-protect unprotect [OPTIONS] FILE...
Replaces each protected FILE by its plain text; a plain FILE is left as it is. One line
per file on standard output says what was done. When the password does not open a file,
the installation's default source key is tried.
)";

// The options and notes that protect and unprotect share; only the terminal's prompt
// differs (protect asks twice).
constexpr const char* kPasswordOptions = R"(Passwords (never on the command line):
      --password-file FILE  the password is the file's first line
      --password-stdin      the password is the first line of standard input
      --default-key         the installation's default source key (see docs/settings.md)
                            otherwise $TARVEL_PASSWORD, otherwise asked )";

constexpr const char* kReplaceNotes = R"(  -h, --help                this text
Each FILE is replaced at once or not at all: an error, a full disk or an interrupt leaves
it as it was. Temporary files go to $TMPDIR (else /tmp) and are removed.
Exit status: 0 every file done, 1 a file failed (named on standard error), 2 usage error
or no password, 128+N after signal N (130 for Ctrl-C).
)";

enum class Direction { kProtect, kUnprotect };

struct Options {
  std::vector<std::string> files;
  std::string passwordFile;
  bool passwordStdin = false;
  bool defaultKey = false;
};

// ---------------------------------------------------------------------------------------
// Interrupts: the first SIGINT, SIGTERM or SIGHUP makes the file layer refuse its next step
// (ECANCELED), so the conversion in progress fails on its own paths, which leave the file as
// it was and remove the temporary files. A second signal ends the program at once.

volatile sig_atomic_t g_signal = 0;

void OnSignal(int sig) {
  g_signal = sig;
  signal(sig, SIG_DFL);
}

int RefuseStepsAfterAnInterrupt(FileStep, void*) { return g_signal != 0 ? ECANCELED : 0; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  SetFileStepHook(&RefuseStepsAfterAnInterrupt, nullptr);
}

// ---------------------------------------------------------------------------------------

int ParseOptions(Direction direction, int argc, char** argv, Options* o) {
  const char* command = direction == Direction::kProtect ? "protect" : "unprotect";
  ArgumentReader args(argc, argv);
  std::string error;
  while (args.Next()) {
    if (args.IsOperand()) {
      o->files.push_back(args.text());
    } else if (args.Is("--help", "-h")) {
      const bool protect = direction == Direction::kProtect;
      fputs(protect ? kProtectIntro : kUnprotectIntro, stdout);
      fputs(kPasswordOptions, stdout);
      fputs(protect ? "twice on the terminal\n" : "on the terminal\n", stdout);
      fputs(kReplaceNotes, stdout);
      return kExitOk;
    } else if (args.Is("--password-file")) {
      if (!args.Value(&o->passwordFile, &error)) return UsageError(command, error);
      if (o->passwordFile.empty()) return UsageError(command, "--password-file needs a name");
    } else if (args.Is("--password-stdin")) {
      if (!args.NoValue(&error)) return UsageError(command, error);
      o->passwordStdin = true;
    } else if (args.Is("--default-key")) {
      if (!args.NoValue(&error)) return UsageError(command, error);
      o->defaultKey = true;
    } else if (args.Is("--password", "-p")) {
      return UsageError(command,
                        "passwords are not taken on the command line: use --password-file, "
                        "--password-stdin or TARVEL_PASSWORD");
    } else {
      return UsageError(command, "unknown option " + args.text());
    }
  }
  if (o->files.empty()) return UsageError(command, "no files given");
  const int sources =
      (o->passwordFile.empty() ? 0 : 1) + (o->passwordStdin ? 1 : 0) + (o->defaultKey ? 1 : 0);
  if (sources > 1)
    return UsageError(command,
                      "give only one of --password-file, --password-stdin and --default-key");
  return -1;
}

// The reason for a system error; the interrupt's refusal is named as such.
std::string SystemReason(int error) { return error == ECANCELED ? "interrupted" : strerror(error); }

// Why a conversion failed, from the error the platform recorded.
std::string FailureReason(Direction direction, const std::string& path, bool defaultKey) {
  const int error = static_cast<int>(GetLastError());
  if (error != 0) return SystemReason(error) + "; left as it was";
  if (direction == Direction::kProtect) return "could not be protected; left as it was";
  // Nothing failed in the system: the key did not open the file.
  // A second look at the file, only to explain: a read that fails now ends in the same
  // reason as a wrong key rather than ending the program.
  try {
    MX_CCryptFile probe;
    if (probe.ProbeProtected(path.c_str(), CFile::modeRead | CFile::typeBinary, nullptr, "",
                             TRUE)) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && st.st_size < kCryptHeaderSize)
        return "broken protected file: shorter than its header; left as it was";
    }
  } catch (CException* e) {
    e->Delete();
    const int readError = static_cast<int>(GetLastError());
    if (readError != 0) return SystemReason(readError) + "; left as it was";
  }
  char key[kCryptKeySize + 1] = {};
  const bool haveDefault = GetDefaultSourceKey(key) != 0;
  memset(key, 0, sizeof key);
  if (defaultKey) return "the installation's default key does not open it; left as it was";
  return haveDefault ? "wrong password (the installation's default key does not open it "
                       "either); left as it was"
                     : "wrong password; left as it was";
}

// Converts one file; returns false when it failed (the reason is on standard error).
bool ConvertOne(Direction direction, const std::string& path, const char* password,
                bool defaultKey) {
  FileFacts facts;
  std::string reason;
  if (!LookAtFile(path, &facts, &reason)) {
    ReportFileError(path, reason);
    return false;
  }
  // What the file is now, for the line that says what was done.
  bool wasProtected = false;
  if (facts.size > 0) {
    MX_CCryptFile probe;
    CFileException error;
    try {
      if (!probe.ProbeProtected(path.c_str(), CFile::modeRead | CFile::typeBinary, &error, "",
                                TRUE)) {
        ReportFileError(
            path, SystemReason(error.m_lOsError > 0 ? static_cast<int>(error.m_lOsError) : EIO));
        return false;
      }
    } catch (CException* e) {
      e->Delete();
      const int error = static_cast<int>(GetLastError());
      ReportFileError(path, error != 0 ? SystemReason(error) : "cannot be read");
      return false;
    }
    wasProtected = probe.m_bProtected != 0;
  }
  if (direction == Direction::kUnprotect && !wasProtected) {
    ReportFileDone(path, facts.size == 0 ? "plain (empty), left as it is" : "plain, left as it is");
    return true;
  }
  SetLastError(0);
  BOOL done = FALSE;
  try {
    done = direction == Direction::kProtect ? ProtectFile(path.c_str(), password)
                                            : UnprotectFile(path.c_str(), password);
  } catch (CException* e) {
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    const int error = static_cast<int>(GetLastError());
    ReportFileError(path,
                    (error != 0 ? SystemReason(error) : std::string(text)) + "; left as it was");
    return false;
  }
  if (!done) {
    ReportFileError(path, FailureReason(direction, path, defaultKey));
    return false;
  }
  // The file is replaced by a new one under its name: its other names still show the old
  // bytes, which a user protecting a text wants to know of.
  std::string links;
  if (facts.links > 1)
    links = "; " + std::to_string(facts.links - 1) +
            (facts.links == 2 ? " other hard link keeps" : " other hard links keep") +
            " the former content";
  if (direction == Direction::kUnprotect) {
    // The key of the last open is the one that opened the file: when it is not the
    // password's, the default key stood in for a password that did not open it.
    char key[kCryptKeySize] = {};
    memcpy(key, password, strnlen(password, kCryptKeySize));
    const bool byDefaultKey = !defaultKey && memcmp(key, g_expectedPassword, kCryptKeySize) != 0;
    memset(key, 0, sizeof key);
    ReportFileDone(path, std::string(byDefaultKey ? "unprotected (the password did not open it; "
                                                    "the installation's default key did)"
                                                  : "unprotected") +
                             links);
  } else if (wasProtected) {
    ReportFileDone(path,
                   "protected (it looked protected already: unprotect it twice to get the "
                   "text back)" +
                       links);
  } else {
    ReportFileDone(path, "protected" + links);
  }
  return true;
}

// Checks the temporary folder before anything is converted, so that a bad $TMPDIR is named
// as such rather than as a failure of each file.
bool CheckTempFolder() {
  char folder[5001] = {};
  DWORD n = GetTempPathA(5000, folder);
  if (n == 0 || n >= 5000) {
    fprintf(stderr, "%s: the temporary folder's name is too long\n", kProgram);
    return false;
  }
  struct stat st;
  const char* problem = nullptr;
  if (stat(folder, &st) != 0) {
    problem = strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    problem = "not a directory";
  } else if (access(folder, W_OK | X_OK) != 0) {
    problem = strerror(errno);
  }
  if (problem == nullptr) return true;
  PrintEscaped(stderr, "%s: temporary folder %s ($TMPDIR, else /tmp): %s\n", kProgram, folder,
               problem);
  return false;
}

int Run(Direction direction, int argc, char** argv) {
  Options o;
  if (int status = ParseOptions(direction, argc, argv, &o); status >= 0) return status;
  // Files that cannot be converted at all are named first, before a password is asked for.
  // A file named twice (or through a symbolic link) is converted once: twice would protect
  // it twice. What counts is the name that gets replaced, the one without links: two hard
  // links are two names, and replacing one leaves the other as it was.
  int status = kExitOk;
  std::vector<std::string> files;
  std::map<std::string, std::string> sameAs;  // a file named again: the name it had first
  std::map<std::string, std::string> seen;    // the replaced name: the name given first
  for (const std::string& path : o.files) {
    FileFacts facts;
    std::string reason;
    if (LookAtFile(path, &facts, &reason)) {
      std::string replaced = path;
      if (char* real = realpath(path.c_str(), nullptr)) {
        replaced = real;
        free(real);
      }
      auto [it, added] = seen.emplace(replaced, path);
      files.push_back(path);
      if (!added) sameAs[path] = it->second;
    } else {
      ReportFileError(path, reason);
      status = kExitFailed;
    }
  }
  if (files.empty()) return status;
  if (!CheckTempFolder()) return kExitFailed;

  // The key: the default key itself (ProtectFile knows no default key: a null password
  // fails there), or a password from the usual sources.
  char defaultKey[kCryptKeySize + 1] = {};
  PasswordSource passwords(o.passwordFile, o.passwordStdin);
  const char* password = nullptr;
  if (o.defaultKey) {
    if (!GetDefaultSourceKey(defaultKey)) {
      fprintf(stderr, "%s: the installation has no default source key (see docs/settings.md)\n",
              kProgram);
      return kExitFailed;
    }
    password = defaultKey;
  } else {
    std::string error;
    if (!passwords.Prepare(&error)) {
      PrintEscaped(stderr, "%s: %s\n", kProgram, error.c_str());
      return kExitUsage;
    }
    passwords.SetPrompt("Password: ", direction == Direction::kProtect);
    password = passwords.Get();
    if (password == nullptr) {
      fprintf(stderr,
              "%s: %s (use --password-file, --password-stdin, TARVEL_PASSWORD or "
              "--default-key)\n",
              kProgram, passwords.missingReason());
      return kExitUsage;
    }
  }
  CatchInterrupts();
  for (const std::string& path : files) {
    if (g_signal != 0) break;
    if (auto first = sameAs.find(path); first != sameAs.end()) {
      ReportFileDone(path, "the same file as " + first->second + ", done once");
    } else if (!ConvertOne(direction, path, password, o.defaultKey)) {
      status = kExitFailed;
    }
  }
  memset(defaultKey, 0, sizeof defaultKey);
  if (g_signal != 0) {
    fprintf(stderr, "%s: interrupted\n", kProgram);
    SetFileStepHook(nullptr, nullptr);
    return 128 + g_signal;
  }
  return status;
}

}  // namespace

int RunProtect(int argc, char** argv) { return Run(Direction::kProtect, argc, argv); }
int RunUnprotect(int argc, char** argv) { return Run(Direction::kUnprotect, argc, argv); }

}  // namespace tarvel::protect
