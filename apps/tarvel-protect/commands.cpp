// The table of subcommands and the pieces they share.
#include "apps/tarvel-protect/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/common/escaped_name.h"

namespace tarvel::protect {

namespace {

// The first error of writing standard output (an errno value), for FinishOutput.
int g_stdoutError = 0;

// One row per subcommand, in the order of the help text.
constexpr Command kCommands[] = {
    {"protect", "replace each FILE by its protected form", RunProtect},
    {"unprotect", "replace each protected FILE by its plain text", RunUnprotect},
    {"probe", "tell whether each FILE is protected or plain (no password needed)", RunProbe},
    {"verify", "check the source password of POU files with the workbench", RunVerify},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

bool ArgumentReader::Next() {
  // m_index starts at 0, so the first step lands on argv[1]; after Value took a separate argument,
  // m_index stands on it, and this step passes over it.
  if (++m_index >= m_argc) return false;
  const char* arg = m_argv[m_index];
  m_hasInlineValue = false;
  m_inlineValue.clear();
  if (!m_operandsOnly && strcmp(arg, "--") == 0) {
    m_operandsOnly = true;
    // The "--" itself is dropped. The call goes at most one level deep, since m_operandsOnly is
    // now set, and a second "--" comes out as an operand.
    return Next();
  }
  m_operand = m_operandsOnly || arg[0] != '-' || arg[1] == '\0';
  m_text = arg;
  if (!m_operand && m_text.starts_with("--")) {
    // Cut at the first '=', so "--name=a=b" gives "--name" and "a=b". Short options are not cut:
    // "-x=1" stays whole and does not match "-x".
    if (size_t eq = m_text.find('='); eq != std::string::npos) {
      m_inlineValue = m_text.substr(eq + 1);
      m_text.resize(eq);
      m_hasInlineValue = true;
    }
  }
  return true;
}

bool ArgumentReader::Is(const char* name, const char* alias) const {
  return !m_operand && (m_text == name || (alias != nullptr && m_text == alias));
}

bool ArgumentReader::Value(std::string* value, std::string* error) {
  // The flag is asked, not the text, so "--name=" yields an empty value instead of swallowing the
  // next argument.
  if (m_hasInlineValue) {
    *value = m_inlineValue;
    return true;
  }
  if (m_index + 1 >= m_argc) {
    *error = "option " + m_text + " needs a value";
    return false;
  }
  *value = m_argv[++m_index];
  return true;
}

bool ArgumentReader::NoValue(std::string* error) const {
  if (!m_hasInlineValue) return true;
  *error = "option " + m_text + " takes no value";
  return false;
}

int UsageError(const char* command, const std::string& message) {
  PrintEscaped(stderr, "%s: %s\n", kProgram, message.c_str());
  if (command != nullptr)
    fprintf(stderr, "Try '%s %s --help'.\n", kProgram, command);
  else
    fprintf(stderr, "Try '%s --help'.\n", kProgram);
  return kExitUsage;
}

void ReportFileError(const std::string& file, const std::string& reason) {
  PrintEscaped(stderr, "%s: %s: %s\n", kProgram, file.c_str(), reason.c_str());
}

void ReportFileDone(const std::string& file, const std::string& what) {
  PrintEscaped(stdout, "%s: %s\n", file.c_str(), what.c_str());
  // Flushing after each line catches a failed write while errno still tells the cause; the first
  // error is kept for FinishOutput.
  if (fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno;
}

bool LookAtFile(const std::string& path, FileFacts* facts, std::string* reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *reason = strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *reason = "is a directory";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  facts->regular = true;
  facts->size = static_cast<long long>(st.st_size);
  facts->links = static_cast<unsigned long long>(st.st_nlink);
  return true;
}

bool LookInside(int fd, FileLook* look, int* error) {
  constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
  *look = FileLook{};
  for (;;) {
    unsigned char first[3];
    ssize_t n;
    do {
      // Reading at an offset leaves the descriptor's file position alone, and the offset grows by
      // 3 per mark: for EF BB BF EF BB BF 80 the reads start at 0, 3 and 6, and the last finds a
      // protected file.
      n = pread(fd, first, sizeof first, static_cast<off_t>(look->byteOrderMarks));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      *error = errno;
      return false;
    }
    // Tested before bit 7, because EF has that bit set: a plain text behind a mark would else
    // count as protected.
    if (n == 3 && memcmp(first, kMark, 3) == 0) {
      look->byteOrderMarks += 3;
      continue;
    }
    // n is 0 at the end of the file, so an empty file, or one of marks alone, is plain.
    look->isProtected = n > 0 && (first[0] & 0x80) != 0;
    return true;
  }
}

bool GuardStandardStreams() {
  bool stdoutOpen = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) stdoutOpen = false;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open gives the lowest free number, which is often fd itself; closing it then would undo the
    // repair.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return stdoutOpen;
}

int FinishOutput(int status, bool stdoutOpen) {
  // A closed standard output was replaced by /dev/null, where writes succeed, so the loss shows
  // only in stdoutOpen.
  int error = stdoutOpen ? g_stdoutError : EBADF;
  if (fflush(stdout) != 0 && error == 0) error = errno;
  if (ferror(stdout) && error == 0) error = EIO;
  if (fclose(stdout) != 0 && error == 0) error = errno;
  if (error == 0) return status;
  fprintf(stderr, "%s: standard output: %s\n", kProgram,
          error == EBADF ? "it is closed" : strerror(error));
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace tarvel::protect
