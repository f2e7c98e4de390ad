// Sets an environment variable for one scope and puts it back as it was.
#pragma once

#include <cstdlib>
#include <string>

namespace tarvel::testing {

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : m_name(name) {
    const char* v = getenv(name);
    m_had = v != nullptr;
    if (m_had) m_value = v;
  }
  EnvGuard(const char* name, const char* value) : EnvGuard(name) { Set(value); }
  ~EnvGuard() {
    if (m_had)
      setenv(m_name, m_value.c_str(), 1);
    else
      unsetenv(m_name);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  /// Sets the variable; null unsets it.
  void Set(const char* value) const {
    if (value != nullptr)
      setenv(m_name, value, 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  bool m_had;
  std::string m_value;
};

}  // namespace tarvel::testing
