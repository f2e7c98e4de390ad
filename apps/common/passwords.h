// Where the command-line tools get the password of protected sources: a file, standard
// input, the environment, or the terminal. A password is never echoed, logged or put in a message.
#pragma once

#include <string>

namespace tarvel {

/// Name of the environment variable that may hold the password.
constexpr const char* kPasswordEnvironment = "TARVEL_PASSWORD";

/// The password for protected sources, obtained once and wiped on destruction.
class PasswordSource {
 public:
  /// `file`: --password-file (empty: none); `fromStdin`: --password-stdin.
  PasswordSource(std::string file, bool fromStdin);
  ~PasswordSource();
  PasswordSource(const PasswordSource&) = delete;
  PasswordSource& operator=(const PasswordSource&) = delete;

  /// Reads the file, standard input or the environment, when one was chosen. Returns false
  /// with `*error` (naming the source, never the password) when it cannot be read or is empty.
  bool Prepare(std::string* error);
  /// Asks on the terminal with `prompt` instead of "Password for the protected sources: ";
  /// with `confirm`, asks a second time and takes the password only when both agree.
  void SetPrompt(std::string prompt, bool confirm);
  /// The password, asking on the terminal (without echo) the first time it is needed when
  /// no other source gave one. Null when there is none. An interrupt while asking puts the
  /// terminal back as it was before the program ends.
  const char* Get();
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
  const char* m_origin = "no password";
  std::string m_prompt = "Password for the protected sources: ";
  bool m_confirm = false;
  const char* m_missingReason = "no password given";
};

/// Overwrites the characters of `s` and empties it.
void WipeString(std::string& s);

}  // namespace tarvel
