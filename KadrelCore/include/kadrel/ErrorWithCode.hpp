#pragma once

// The base of the core's error types: an exception that carries one case of a
// closed set and the fixed text of that case. Each error lists its cases as
// `enum Code` in a small struct the base derives from, so the case names are
// the error's own and code reads
// `throw BrowserProtocolError(BrowserProtocolError::oversized)` and
// `error.value() == BrowserProtocolError::oversized`. Errors are ordinary
// copyable values as well: two are equal when they have the same case, and
// they hash by case.

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>

namespace kadrel {

template <class CaseList>
class ErrorWithCode : public std::exception, public CaseList {
 public:
  using Cases = CaseList;
  using Code = typename CaseList::Code;

  Code value() const noexcept { return code_; }
  // The fixed text of the case, for people.
  const char* what() const noexcept override { return message_; }

  // std::exception has no comparison to default to.
  friend bool operator==(const ErrorWithCode& a, const ErrorWithCode& b) noexcept { return a.code_ == b.code_; }

 protected:
  // `message` must outlive the error: a string literal.
  ErrorWithCode(Code code, const char* message) noexcept : code_(code), message_(message) {}

 private:
  Code code_;
  const char* message_;
};

}  // namespace kadrel

template <class Error>
requires std::derived_from<Error, kadrel::ErrorWithCode<typename Error::Cases>>
struct std::hash<Error> {
  std::size_t operator()(const Error& error) const noexcept { return static_cast<std::size_t>(error.value()); }
};
