/*
 * Sets a Windows environment variable for one scope.
 */
#include "tests/test_environment.h"

#include <cstdlib>

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  _putenv_s(name, value.c_str());
}

// An empty value makes _putenv_s remove the variable, so one that was unset is unset again.
ScopedEnv::~ScopedEnv() { _putenv_s(name_.c_str(), old_ ? old_->c_str() : ""); }
