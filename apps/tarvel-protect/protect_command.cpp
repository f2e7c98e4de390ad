// tarvel-protect protect and unprotect: replace each file by its protected form or by its
// plain text, through the conversions of source/crypt_convert.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
A file that is protected already is left as it is ("already protected").
      --again               protect a protected file once more (it then needs two
                            unprotects to get the text back)
)";

constexpr const char* kUnprotectIntro = R"(Usage: tarvel-protect unprotect [OPTIONS] FILE...
Replaces each protected FILE by its plain text; a plain FILE is left as it is. One line
per file on standard output says what was done. When the password does not open a file,
the installation's default source key is tried; a password typed on the terminal is
asked again, three tries in all.
)";

// The options and notes that protect and unprotect share; only the terminal's prompt
// differs (protect asks twice).
constexpr const char* kPasswordOptions =
    R"(Passwords (never on the command line; the first line, at most 4096 bytes):
      --password-file FILE  the password is the file's first line
      --password-stdin      the password is the first line of standard input
      --default-key         the installation's default source key (see docs/settings.md)
Without these: $TARVEL_PASSWORD, otherwise asked )";

constexpr const char* kReplaceNotes = R"(  -h, --help                this text
Each FILE is replaced at once or not at all: an error, a full disk or an interrupt leaves
it as it was. Temporary files go to a private folder (mode 0700) made in $TMPDIR (else
/tmp), removed at the end; a $TMPDIR that others may write without the sticky bit is
refused. A file that another tarvel-protect is converting is waited for a few seconds,
then reported as busy.
Exit status: 0 every file done, 1 a file failed (named on standard error), 2 usage error
or no password, 128+N after signal N (130 for Ctrl-C).
)";

enum class Direction { kProtect, kUnprotect };

struct Options {
  std::vector<std::string> files;
  std::string passwordFile;
  bool passwordStdin = false;
  bool defaultKey = false;
  bool again = false;  ///< protect: a protected file is protected once more
};

/// How long a file that another program holds locked is waited for.
constexpr int kBusyWaitMilliseconds = 3000;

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
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started with ignored (nohup) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  // A file-size limit (ulimit -f) would kill the program in the middle of a copy, leaving
  // the temporary file behind; ignored, the write fails with EFBIG on the usual paths.
  signal(SIGXFSZ, SIG_IGN);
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
    } else if (direction == Direction::kProtect && args.Is("--again")) {
      if (!args.NoValue(&error)) return UsageError(command, error);
      o->again = true;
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

// The run's private folder for its temporary files, made with mkdtemp (mode 0700) in the
// temporary folder: no other user can put, swap or read a file in it, whatever the names.
// The library's conversions get it from GetTempPathA and open its files with O_NOFOLLOW.
class PrivateTempFolder {
 public:
  PrivateTempFolder() = default;
  ~PrivateTempFolder() { Remove(); }
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // Makes the folder in `parent` (ending with '/'); false with `*error` when it cannot.
  bool Create(const std::string& parent, std::string* error) {
    m_parent = parent;
    std::string name = parent + "tarvel-protect.XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      *error = strerror(errno);
      return false;
    }
    m_path = name;
    UseTempFolder(m_path.c_str());
    return true;
  }
  // Removes the folder and whatever the conversions left in it.
  void Remove() {
    if (m_path.empty()) return;
    UseTempFolder(nullptr);
    if (DIR* d = opendir(m_path.c_str())) {
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
          unlinkat(dirfd(d), e->d_name, 0);
      closedir(d);
    }
    rmdir(m_path.c_str());
    m_path.clear();
  }
  // The temporary folder as the user knows it ($TMPDIR), for messages.
  const std::string& parent() const { return m_parent; }
  bool Gone() const {
    struct stat st;
    return m_path.empty() || lstat(m_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  }

 private:
  std::string m_parent;
  std::string m_path;
};

// An advisory lock (flock) on a file for the time of its conversion, so that two
// tarvel-protect runs never convert one file at once: the second waits a few seconds,
// then reports the file as busy. The lock is on the file that the name shows once it is
// held: a conversion that ended meanwhile put a new file under the name.
class TargetLock {
 public:
  TargetLock() = default;
  ~TargetLock() {
    if (m_fd >= 0) close(m_fd);
  }
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  bool Take(const std::string& path, std::string* reason) {
    for (int waited = 0;;) {
      if (m_fd < 0) {
        // O_NONBLOCK: a name swapped for a FIFO meanwhile does not hang the open.
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
          *reason = SystemReason(errno);
          return false;
        }
      }
      if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat held, named;
        if (fstat(m_fd, &held) != 0 || stat(path.c_str(), &named) != 0) {
          *reason = SystemReason(errno);
          return false;
        }
        if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return true;
        close(m_fd);  // the name shows another file now: lock that one
        m_fd = -1;
        continue;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *reason = SystemReason(errno);
        return false;
      }
      if (g_signal != 0) {
        *reason = "interrupted";
        return false;
      }
      if (waited >= kBusyWaitMilliseconds) {
        *reason = "busy: another program is converting it; left as it was";
        return false;
      }
      usleep(50 * 1000);
      waited += 50;
    }
  }
  int fd() const { return m_fd; }

 private:
  int m_fd = -1;
};

// What one run converts with, and where its temporary files go.
struct Job {
  Direction direction;
  const Options* options;
  PasswordSource* passwords;
  const char* password;  // the password or the default key itself
  const PrivateTempFolder* temp;
};

// Why a conversion failed on a system error: the temporary folder when the error was
// there, else the file.
std::string SystemFailure(const Job& job, int error) {
  if (error == EFBIG) return "File too large (the file size limit, ulimit -f); left as it was";
  if (error == ECANCELED || !(LastErrorInTempFolder() || job.temp->Gone()))
    return SystemReason(error) + "; left as it was";
  if (job.temp->Gone())
    return "the temporary folder " + job.temp->parent() +
           " lost the run's files (its folder is gone); left as it was";
  return "in the temporary folder " + job.temp->parent() + ": " + SystemReason(error) +
         "; left as it was";
}

// Why an unprotect whose copy met no system error failed: the key did not open the file.
std::string WrongKeyReason(bool defaultKey) {
  char key[kCryptKeySize + 1] = {};
  const bool haveDefault = GetDefaultSourceKey(key) != 0;
  memset(key, 0, sizeof key);
  if (defaultKey) return "the installation's default key does not open it; left as it was";
  return haveDefault ? "wrong password (the installation's default key does not open it "
                       "either); left as it was"
                     : "wrong password; left as it was";
}

// The conversion itself, through the library; false with `*reason`. `*keyFailed` tells a
// key that did not open the file (no system error), which a typed password may mend.
bool Convert(const Job& job, const std::string& path, std::string* reason, bool* keyFailed) {
  *keyFailed = false;
  SetLastError(0);
  BOOL done = FALSE;
  try {
    done = job.direction == Direction::kProtect ? ProtectFile(path.c_str(), job.password)
                                                : UnprotectFile(path.c_str(), job.password);
  } catch (CException* e) {
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    e->Delete();
    const int error = static_cast<int>(GetLastError());
    *reason = error != 0 ? SystemFailure(job, error) : std::string(text) + "; left as it was";
    return false;
  }
  if (done) return true;
  const int error = static_cast<int>(GetLastError());
  if (error != 0) {
    *reason = SystemFailure(job, error);
  } else if (job.direction == Direction::kProtect) {
    *reason = "could not be protected; left as it was";
  } else {
    *keyFailed = true;
    *reason = WrongKeyReason(job.options->defaultKey);
  }
  return false;
}

// Converts one file; returns false when it failed (the reason is on standard error).
bool ConvertOne(Job& job, const std::string& path) {
  FileFacts facts;
  std::string reason;
  if (!LookAtFile(path, &facts, &reason)) {
    ReportFileError(path, reason);
    return false;
  }
  TargetLock lock;
  if (!lock.Take(path, &reason)) {
    ReportFileError(path, reason);
    return false;
  }
  // What the file is now, judged on the locked file: for the skip and for the line that
  // says what was done.
  FileLook look;
  int readError = 0;
  struct stat st;
  if (fstat(lock.fd(), &st) != 0 || !LookInside(lock.fd(), &look, &readError)) {
    ReportFileError(path, SystemReason(readError != 0 ? readError : errno));
    return false;
  }
  facts.size = static_cast<long long>(st.st_size);
  facts.links = static_cast<unsigned long long>(st.st_nlink);
  const bool wasProtected = look.isProtected;
  if (job.direction == Direction::kUnprotect && !wasProtected) {
    ReportFileDone(path, facts.size == 0 ? "plain (empty), left as it is" : "plain, left as it is");
    return true;
  }
  if (job.direction == Direction::kProtect && wasProtected && !job.options->again) {
    ReportFileDone(path, "already protected, left as it is");
    return true;
  }
  if (job.direction == Direction::kUnprotect) {
    if (look.byteOrderMarks > 0) {
      ReportFileError(path,
                      "a byte-order mark stands before the protected text: tarvel-print reads "
                      "it, tarvel-protect cannot unprotect it; left as it was");
      return false;
    }
    if (facts.size < kCryptHeaderSize) {
      ReportFileError(path, "broken protected file: shorter than its header; left as it was");
      return false;
    }
  }
  // A password typed on the terminal that does not open the file is asked again: three
  // tries, the file reported only after the last.
  constexpr int kTries = 3;
  bool keyFailed = false;
  for (int attempt = 1;; ++attempt) {
    if (Convert(job, path, &reason, &keyFailed)) break;
    if (!keyFailed || attempt == kTries || !job.passwords->Typed() || g_signal != 0) {
      ReportFileError(path, reason);
      return false;
    }
    PrintEscaped(stderr, "%s: %s: wrong password, try again\n", kProgram, path.c_str());
    job.password = job.passwords->AskAgain();
    if (job.password == nullptr) {
      ReportFileError(path, reason);
      return false;
    }
  }
  // The file is replaced by a new one under its name: its other names still show the old
  // bytes, which a user protecting a text wants to know of.
  std::string links;
  if (facts.links > 1)
    links = "; " + std::to_string(facts.links - 1) +
            (facts.links == 2 ? " other hard link keeps" : " other hard links keep") +
            " the former content";
  if (job.direction == Direction::kUnprotect) {
    // The key of the last open is the one that opened the file: when it is not the
    // password's, the default key stood in for a password that did not open it.
    char key[kCryptKeySize] = {};
    memcpy(key, job.password, strnlen(job.password, kCryptKeySize));
    const bool byDefaultKey =
        !job.options->defaultKey && memcmp(key, g_expectedPassword, kCryptKeySize) != 0;
    memset(key, 0, sizeof key);
    ReportFileDone(path, std::string(byDefaultKey ? "unprotected (the password did not open it; "
                                                    "the installation's default key did)"
                                                  : "unprotected") +
                             links);
  } else if (wasProtected) {
    ReportFileDone(path, "protected again (unprotect it twice to get the text back)" + links);
  } else {
    ReportFileDone(path, "protected" + links);
  }
  return true;
}

// Checks the temporary folder before anything is converted, so that a bad $TMPDIR is named
// as such rather than as a failure of each file. A folder that other users may write in
// without the sticky bit (or that another user owns) is refused: they could rename the
// run's private folder away and put their own in its place.
bool CheckTempFolder(std::string* folderName) {
  char folder[5001] = {};
  DWORD n = GetTempPathA(5000, folder);
  if (n == 0 || n >= 5000) {
    fprintf(stderr, "%s: the temporary folder's name is too long\n", kProgram);
    return false;
  }
  *folderName = folder;
  struct stat st;
  std::string problem;
  if (stat(folder, &st) != 0) {
    problem = strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    problem = "not a directory";
  } else if (access(folder, W_OK | X_OK) != 0) {
    problem = strerror(errno);
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    problem =
        "other users may write in it and it has no sticky bit (chmod +t); choose "
        "another with TMPDIR";
  } else if (st.st_uid != geteuid() && st.st_uid != 0) {
    problem = "it belongs to another user; choose another with TMPDIR";
  }
  if (problem.empty()) return true;
  PrintEscaped(stderr, "%s: temporary folder %s ($TMPDIR, else /tmp): %s\n", kProgram, folder,
               problem.c_str());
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
  struct File {
    std::string path;
    std::string sameAs;  // named before under this name: done once, then
  };
  std::vector<File> files;
  std::map<std::string, std::string> seen;  // the replaced name: the name given first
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
      files.push_back({path, added ? "" : it->second});
    } else {
      ReportFileError(path, reason);
      status = kExitFailed;
    }
  }
  if (files.empty()) return status;
  std::string tempFolder;
  if (!CheckTempFolder(&tempFolder)) return kExitFailed;

  // The key: the default key itself (ProtectFile knows no default key: a null password
  // fails there), or a password from the usual sources.
  char defaultKey[kCryptKeySize + 1] = {};
  PasswordSource passwords(o.passwordFile, o.passwordStdin);
  const char* password = nullptr;
  if (o.defaultKey) {
    HoldSecrets();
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
  PrivateTempFolder temp;
  if (std::string error; !temp.Create(tempFolder, &error)) {
    PrintEscaped(stderr, "%s: temporary folder %s ($TMPDIR, else /tmp): %s\n", kProgram,
                 tempFolder.c_str(), error.c_str());
    status = kExitFailed;
  } else {
    Job job{direction, &o, &passwords, password, &temp};
    for (const File& file : files) {
      if (g_signal != 0) break;
      if (!file.sameAs.empty()) {
        ReportFileDone(file.path, "the same file as " + file.sameAs + ", done once");
      } else if (!ConvertOne(job, file.path)) {
        status = kExitFailed;
      }
    }
  }
  temp.Remove();
  // The key stays nowhere once the files are done (the password source wipes its own).
  memset(defaultKey, 0, sizeof defaultKey);
  WipeBytes(g_expectedPassword, sizeof g_expectedPassword);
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
