// Test helper: set or unset an environment variable for one scope.
#pragma once

#include <stdlib.h>

#include <string>

namespace tessel_test {

class EnvVar {
 public:
  EnvVar(const std::string& name, const char* value) : name_(name) {
    const char* old = getenv(name.c_str());
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }
  EnvVar(const std::string& name, const std::string& value) : EnvVar(name, value.c_str()) {}
  ~EnvVar() { restore(); }
  // Put the old value back now (the destructor then does it again, harmlessly).
  void restore() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

}  // namespace tessel_test
