#pragma once

// One environment variable set (or unset) for the life of the object, and put
// back as it was afterwards, for tests of what a program reads from its
// environment.

#include <optional>
#include <string>

namespace kadrel::testing {

class ScopedVariable {
 public:
  // Sets `name` to `value`, or unsets it when `value` is absent.
  ScopedVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace kadrel::testing
