// Password sources of the command-line tools.
#include "apps/common/passwords.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvel {

namespace {

// First line of a stream, without its CR LF or LF.
bool ReadFirstLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return !ferror(f);
}

}  // namespace

void WipeString(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

PasswordSource::PasswordSource(std::string file, bool fromStdin)
    : m_file(std::move(file)), m_fromStdin(fromStdin) {}

PasswordSource::~PasswordSource() { WipeString(m_password); }

bool PasswordSource::Prepare(std::string* error) {
  if (!m_file.empty()) {
    FILE* f = fopen(m_file.c_str(), "rb");
    if (f == nullptr) {
      *error = "password file " + m_file + ": " + strerror(errno);
      return false;
    }
    bool ok = ReadFirstLine(f, &m_password);
    fclose(f);
    if (!ok || m_password.empty()) {
      *error = "password file " + m_file + ": its first line is empty or unreadable";
      return false;
    }
    m_have = true;
    m_origin = "the password file";
  } else if (m_fromStdin) {
    if (!ReadFirstLine(stdin, &m_password) || m_password.empty()) {
      *error = "no password on standard input";
      return false;
    }
    m_have = true;
    m_origin = "standard input";
  } else if (const char* env = getenv(kPasswordEnvironment); env != nullptr && *env != '\0') {
    m_password = env;
    m_have = true;
    m_origin = "$TARVEL_PASSWORD";
  }
  return true;
}

const char* PasswordSource::Get() {
  if (m_have) return m_password.c_str();
  if (m_asked) return nullptr;
  m_asked = true;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return nullptr;
  termios saved{};
  const bool isTerminal = tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    tcsetattr(tty, TCSAFLUSH, &quiet);
    static const char kPrompt[] = "Password for the protected sources: ";
    m_password.reserve(256);  // no reallocation leaves copies behind in freed memory
    (void)!write(tty, kPrompt, sizeof kPrompt - 1);
    char c;
    while (read(tty, &c, 1) == 1 && c != '\n') m_password.push_back(c);
    tcsetattr(tty, TCSAFLUSH, &saved);
    (void)!write(tty, "\n", 1);
    volatile char* pc = &c;
    *pc = 0;
  }
  close(tty);
  if (!isTerminal || m_password.empty()) {
    WipeString(m_password);
    return nullptr;
  }
  m_have = true;
  m_origin = "the terminal";
  return m_password.c_str();
}

}  // namespace tarvel
