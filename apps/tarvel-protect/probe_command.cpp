// tarvel-protect probe: tells protected files from plain ones, without a password.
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
recognised by its first byte alone (bit 7 set); whether a password opens it is not checked.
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
  MX_CCryptFile file;
  CFileException error;
  // An empty password is no key, and plain files are accepted: the answer depends on the
  // file alone, not on the installation's default key.
  BOOL accepted = FALSE;
  try {
    accepted =
        file.ProbeProtected(path.c_str(), CFile::modeRead | CFile::typeBinary, &error, "", TRUE);
  } catch (CException* e) {
    char text[512];
    if (!e->GetErrorMessage(text, sizeof text)) strcpy(text, "cannot be read");
    e->Delete();
    // The platform's message names the file first; it is named once here.
    std::string message = text;
    if (message.starts_with(path + ": ")) message.erase(0, path.size() + 2);
    ReportFileError(path, message);
    return false;
  }
  if (!accepted) {
    ReportFileError(path, error.m_lOsError > 0 ? strerror(static_cast<int>(error.m_lOsError))
                                               : "cannot be read");
    return false;
  }
  if (!file.m_bProtected) {
    ReportFileDone(path, "plain");
  } else if (facts.size < kCryptHeaderSize) {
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
