// Password sources of the command-line tools.
#include "apps/common/passwords.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

// The terminal while a password is asked for: an interrupt then puts its settings back (echo
// on) before the program ends as the signal would end it.
int g_promptTty = -1;
termios g_promptSaved;
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreTerminalAndReraise(int sig) {
  if (g_promptTty >= 0) {
    tcsetattr(g_promptTty, TCSANOW, &g_promptSaved);
    (void)!write(g_promptTty, "\n", 1);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Reads one line from the terminal `tty` (without echo) after writing `prompt`.
void AskLine(int tty, const std::string& prompt, std::string* line) {
  line->reserve(256);  // no reallocation leaves copies behind in freed memory
  (void)!write(tty, prompt.data(), prompt.size());
  char c;
  while (read(tty, &c, 1) == 1 && c != '\n') line->push_back(c);
  (void)!write(tty, "\n", 1);
  volatile char* pc = &c;
  *pc = 0;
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

void PasswordSource::SetPrompt(std::string prompt, bool confirm) {
  m_prompt = std::move(prompt);
  m_confirm = confirm;
}

const char* PasswordSource::Get() {
  if (m_have) return m_password.c_str();
  if (m_asked) return nullptr;
  m_asked = true;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios saved{};
  if (tty < 0 || tcgetattr(tty, &saved) != 0) {
    if (tty >= 0) close(tty);
    m_missingReason = "no password given, and no terminal to ask on";
    return nullptr;
  }
  g_promptSaved = saved;
  g_promptTty = tty;
  struct sigaction onSignal {
  }, old[std::size(kPromptSignals)];
  onSignal.sa_handler = RestoreTerminalAndReraise;
  sigemptyset(&onSignal.sa_mask);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i)
    sigaction(kPromptSignals[i], &onSignal, &old[i]);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON;
  tcsetattr(tty, TCSAFLUSH, &quiet);
  AskLine(tty, m_prompt, &m_password);
  std::string again;
  if (m_confirm && !m_password.empty()) AskLine(tty, "Once more, to be sure: ", &again);
  tcsetattr(tty, TCSAFLUSH, &saved);
  for (size_t i = 0; i < std::size(kPromptSignals); ++i)
    sigaction(kPromptSignals[i], &old[i], nullptr);
  g_promptTty = -1;
  close(tty);
  const bool differ = m_confirm && !m_password.empty() && again != m_password;
  WipeString(again);
  if (m_password.empty() || differ) {
    WipeString(m_password);
    m_missingReason = differ ? "the two passwords typed differ" : "no password typed";
    return nullptr;
  }
  m_have = true;
  m_origin = "the terminal";
  return m_password.c_str();
}

}  // namespace tarvel
