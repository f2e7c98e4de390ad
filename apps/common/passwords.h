// Where the command-line tools get the password of protected sources: a file, standard
// input, the environment, or the terminal. A password is never echoed, logged or put in a message.
#pragma once

#include <string>

namespace tarvel {

/// Name of the environment variable that may hold the password.
constexpr const char* kPasswordEnvironment = "TARVEL_PASSWORD";

/// The longest password line taken from a file, standard input or the terminal, in bytes
/// (its line ending not counted); a longer one is an error, so that a file such as
/// /dev/zero cannot grow the program's memory without end.
constexpr size_t kMaxPasswordLine = 4096;

/// Makes the process non-dumpable (no core file, no ptrace or /proc/PID/mem by other
/// processes of the user) from now on: called before a password or key is read.
void HoldSecrets();

/// The password for protected sources, obtained once and wiped on destruction.
class PasswordSource {
 public:
  /// `file`: --password-file (empty: none); `fromStdin`: --password-stdin.
  PasswordSource(std::string file, bool fromStdin);
  ~PasswordSource();
  PasswordSource(const PasswordSource&) = delete;
  PasswordSource& operator=(const PasswordSource&) = delete;

  /// Reads the file, standard input or the environment, when one was chosen. Returns false
  /// with `*error` (naming the source, never the password) when it cannot be read, is empty
  /// or its first line is longer than kMaxPasswordLine. Standard input is read a byte at a
  /// time up to the end of the line: no buffer keeps a copy, and what follows stays unread.
  bool Prepare(std::string* error);
  /// Asks on the terminal with `prompt` instead of "Password for the protected sources: ";
  /// with `confirm`, asks a second time and takes the password only when both agree (three
  /// tries).
  void SetPrompt(std::string prompt, bool confirm);
  /// The password, asking on the terminal (without echo) the first time it is needed when
  /// no other source gave one. Null when there is none. An interrupt while asking puts the
  /// terminal back as it was before the program ends.
  const char* Get();
  /// True when the password was typed on the terminal (so that it may be asked again).
  bool Typed() const { return m_typed; }
  /// A typed password that did not open a file: wipes it and asks on the terminal again.
  /// Null when it was not typed or nothing usable was typed now.
  const char* AskAgain();
  /// After Get() gave null: why, for a message ("no terminal to ask on", ...).
  const char* missingReason() const { return m_missingReason; }
  /// Where the password came from, for messages: "the password file", "the terminal", ...
  const char* origin() const { return m_origin; }

 private:
  std::string m_file;
  bool m_fromStdin;
  std::string m_password;
  bool m_have = false;
  bool m_asked = false;
  bool m_typed = false;
  const char* m_origin = "no password";
  std::string m_prompt = "Password for the protected sources: ";
  bool m_confirm = false;
  const char* m_missingReason = "no password given";
};

/// Overwrites the characters of `s` and empties it.
void WipeString(std::string& s);

/// Overwrites `n` bytes at `p` with zeros, in a way the compiler keeps.
void WipeBytes(void* p, size_t n);

}  // namespace tarvel
