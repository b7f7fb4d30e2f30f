/*
 * Sets an environment variable for the object's lifetime and, on destruction, restores the value
 * it had before, or removes it again if it had none.
 */
#include "kadrel/testing/ScopedVariable.hpp"

#include <cstdlib>
#include <utility>

namespace kadrel::testing {
namespace {

void assign(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // A variable that was unset leaves saved_ empty, so the destructor unsets it rather than setting
  // it to an empty string.
  if (const char* was = std::getenv(name_.c_str())) saved_ = was;
  assign(name_, value);
}

ScopedVariable::~ScopedVariable() { assign(name_, saved_); }

}  // namespace kadrel::testing
