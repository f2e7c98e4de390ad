// The subcommands of tarvel-protect, and what they share: the table, the walk over their
// arguments, the messages and the exit statuses.
#pragma once

#include <span>
#include <string>

namespace tarvel::protect {

constexpr const char* kProgram = "tarvel-protect";

/// Exit statuses: all done, something failed (named on standard error), bad usage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/// One subcommand. `run` gets the arguments that follow the program's name (argv[0] is the
/// subcommand's own name) and returns the exit status.
struct Command {
  const char* name;
  const char* summary;  ///< one line for `tarvel-protect --help`
  int (*run)(int argc, char** argv);
};

/// Every subcommand, in the order of the help text.
std::span<const Command> Commands();

int RunProtect(int argc, char** argv);
int RunUnprotect(int argc, char** argv);
int RunProbe(int argc, char** argv);
int RunVerify(int argc, char** argv);

/// Walks a subcommand's arguments: options ("-x", "--name", "--name=value", "--name value")
/// and operands ("-" and everything after "--" are operands).
///
///   ArgumentReader args(argc, argv);
///   while (args.Next()) {
///     if (args.IsOperand()) files.push_back(args.text());
///     else if (args.Is("--password-file")) { if (!args.Value(&file, &error)) ... }
///     else return UsageError(...);
///   }
class ArgumentReader {
 public:
  /// `argv[0]` (the subcommand's name) is skipped.
  ArgumentReader(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
  /// Moves to the next argument; false when there is none.
  bool Next();
  /// The current argument is an operand.
  bool IsOperand() const { return m_operand; }
  /// The operand, or the option's name without an "=value" part.
  const std::string& text() const { return m_text; }
  /// The current option is `name` (or `alias`, when given).
  bool Is(const char* name, const char* alias = nullptr) const;
  /// The current option's value: after '=' or the next argument. False, with `*error`
  /// set, when there is none.
  bool Value(std::string* value, std::string* error);
  /// For options without a value: false, with `*error` set, when "--name=value" was given.
  bool NoValue(std::string* error) const;

 private:
  int m_argc;
  char** m_argv;
  int m_index = 0;
  bool m_operandsOnly = false;
  bool m_operand = false;
  bool m_hasInlineValue = false;
  std::string m_text;
  std::string m_inlineValue;
};

/// Writes "tarvel-protect: <message>" and a hint to `<command> --help` on standard error;
/// returns kExitUsage. `command` may be null (the program's own usage).
int UsageError(const char* command, const std::string& message);

/// Writes "tarvel-protect: <file>: <reason>" on standard error.
void ReportFileError(const std::string& file, const std::string& reason);

/// Writes "<file>: <what>" on standard output (the one line per file of the file commands).
void ReportFileDone(const std::string& file, const std::string& what);

/// What is known of a file before it is opened.
struct FileFacts {
  bool regular = false;          ///< a regular file (after symbolic links)
  long long size = 0;            ///< its length in bytes
  unsigned long long links = 0;  ///< its names (hard links)
};

/// Looks at `path` without opening it: true for a regular file, else false with `*reason`
/// ("No such file or directory", "is a directory", "not a regular file"). Opening a FIFO or
/// a device could block or never end, so the file commands take regular files only.
bool LookAtFile(const std::string& path, FileFacts* facts, std::string* reason);

/// What the first bytes of a file say, judged as tarvel-print judges a source: UTF-8
/// byte-order marks in front are no part of the text, and a first byte with bit 7 set
/// after them marks a protected file.
struct FileLook {
  bool isProtected = false;
  size_t byteOrderMarks = 0;  ///< bytes of byte-order marks in front (3 each)
};

/// Reads the start of the open file `fd` (from its start, with pread); false with `*error`
/// (an errno value) when it cannot be read.
bool LookInside(int fd, FileLook* look, int* error);

/// Before anything is opened: a standard stream that was closed gets /dev/null, so that no
/// file the program opens can take its number (and a report would then be written into a
/// converted file). Returns false when standard output was closed.
bool GuardStandardStreams();

/// At the end of a command: flushes and closes standard output. When that fails, or when
/// it was closed (`stdoutOpen` false), names the fault on standard error and turns an
/// `status` of kExitOk into kExitFailed: lines that were lost are no success.
int FinishOutput(int status, bool stdoutOpen);

}  // namespace tarvel::protect
