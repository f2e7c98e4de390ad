// Runs the built tarvel-print for the application tests.
#pragma once

#include <string>
#include <vector>

namespace tarvel::testing {

struct RunResult {
  int status = -1;  ///< exit status; -1 when a signal ended the program
  int signal = 0;   ///< the signal that ended it, else 0
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// Runs build/bin/tarvel-print with `args` (each quoted for the shell), without a
/// controlling terminal, with `stdinText` on standard input and `env` ("NAME=value"
/// entries) added to the environment, in `cwd` when not empty. TARVEL_PASSWORD is removed
/// unless `env` sets it.
/// With `timeoutSeconds`, a run that takes longer is killed (status 137). With
/// `fileSizeLimit`, every file the run writes is limited to that many bytes: a write past
/// it fails (EFBIG), as on a full disk.
RunResult RunPrint(const std::vector<std::string>& args, const std::string& stdinText = "",
                   const std::vector<std::string>& env = {}, const std::string& cwd = "",
                   int timeoutSeconds = 0, long fileSizeLimit = 0);

/// tarvel-print running in the background with its test seam: it stops at the points
/// where it pauses for tests (TARVEL_PRINT_TEST_PAUSE_FD) until told to go on. Use:
/// 1. construct with the arguments (and a working folder, and "NAME=value" entries added to
///    its environment);
/// 2. `WaitForPause()` until the point of interest, acting on the files meanwhile;
/// 3. `Continue()`, or `Signal(sig)` to end it there;
/// 4. `Wait()` for its result.
class PausedPrint {
 public:
  explicit PausedPrint(const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::vector<std::string>& env = {});
  ~PausedPrint();  ///< kills a program still running
  PausedPrint(const PausedPrint&) = delete;
  PausedPrint& operator=(const PausedPrint&) = delete;

  /// The next pause's line ("counted FOLDER", "drawn "), or "" when the program ended.
  std::string WaitForPause();
  /// Lets the paused program go on.
  void Continue();
  /// Sends `sig` to the program.
  void Signal(int sig);
  /// Waits for the end (never blocks on a pause: the seam is closed first).
  RunResult Wait();
  /// The program's TMPDIR (where its snapshots go), empty but for what the program puts
  /// there; removed with this object.
  const std::string& tempFolder() const { return m_tmp; }

 private:
  int m_pid = -1;
  int m_socket = -1;
  std::string m_dir;
  std::string m_tmp;
};

/// What a shell command puts before a program of the build to run it as RunPrint does
/// ("env 'LSAN_OPTIONS=...' " in the sanitizer build, else "").
std::string ProgramEnvironment();

/// Path of a file in the source tree.
std::string SourcePath(const std::string& relative);

/// The output of `pdftotext OPTIONS FILE -` (-layout unless told).
std::string PdfText(const std::string& pdf, const std::string& options = "-layout");

}  // namespace tarvel::testing
