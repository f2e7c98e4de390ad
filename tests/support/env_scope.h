// An environment variable set (or removed) for one scope, and put back afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace tarvel::testing {

class EnvScope {
 public:
  /// Sets `name` to `value`, or removes it when `value` is null.
  EnvScope(const char* name, const char* value) : m_name(name) {
    if (const char* old = getenv(name)) {
      m_old = old;
      m_had = true;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    if (m_had) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

}  // namespace tarvel::testing
