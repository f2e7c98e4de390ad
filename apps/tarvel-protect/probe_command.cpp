// tarvel-protect probe: tells protected files from plain ones, without a password.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/tarvel-protect/commands.h"
#include "source/crypt_file.h"

namespace tarvel::protect {

namespace {

constexpr const char* kProbeHelp = R"(Usage: tarvel-protect probe FILE...
Says for each FILE whether it is protected or plain, one line per file on standard output:
  FILE: protected
  FILE: plain
No password is needed or asked for, and the files are not changed. A protected file is
recognised by its first byte alone (bit 7 set), after any UTF-8 byte-order mark, as
tarvel-print reads it; whether a password opens it is not checked.
  -h, --help  this text
Exit status: 0 every file probed, 1 a file could not be read (named on standard error),
2 usage error.
)";

// Probes one file; returns false when it could not be read.
bool ProbeOne(const std::string& path) {
  FileFacts facts;
  std::string reason;
  if (!LookAtFile(path, &facts, &reason)) {
    ReportFileError(path, reason);
    return false;
  }
  if (facts.size == 0) {
    ReportFileDone(path, "plain (empty)");
    return true;
  }
  // The answer depends on the file alone: no password, no default key. O_NONBLOCK: a file
  // swapped for a FIFO since it was looked at does not hang the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  FileLook look;
  int error = 0;
  const bool read = fd >= 0 && LookInside(fd, &look, &error);
  if (fd < 0) error = errno;
  if (fd >= 0) close(fd);
  if (!read) {
    ReportFileError(path, strerror(error));
    return false;
  }
  if (!look.isProtected) {
    ReportFileDone(path, "plain");
  } else if (facts.size - static_cast<long long>(look.byteOrderMarks) < kCryptHeaderSize) {
    ReportFileDone(path, "protected, but broken: shorter than its header");
  } else {
    ReportFileDone(path, "protected");
  }
  return true;
}

}  // namespace

int RunProbe(int argc, char** argv) {
  std::vector<std::string> files;
  ArgumentReader args(argc, argv);
  std::string error;
  while (args.Next()) {
    if (args.IsOperand()) {
      files.push_back(args.text());
    } else if (args.Is("--help", "-h")) {
      fputs(kProbeHelp, stdout);
      return kExitOk;
    } else {
      return UsageError("probe", "unknown option " + args.text());
    }
  }
  if (files.empty()) return UsageError("probe", "no files given");
  int status = kExitOk;
  for (const std::string& path : files)
    if (!ProbeOne(path)) status = kExitFailed;
  return status;
}

}  // namespace tarvel::protect
