#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kadrel/ErrorWithCode.hpp"

namespace kadrel {

// The cases of JsonError.
struct JsonErrorCases {
  enum Code {
    invalidJson,   // not JSON at all (syntax, bad UTF-8, lone surrogate, depth)
    missingKey,    // a required key is absent
    wrongType,     // a value has another JSON type than its field requires
    outOfRange,    // a number does not fit its field (not integral, beyond 64 bits)
    invalidValue,  // a text is not one the field accepts (a UUID, a case name)
    notEncodable,  // writing: a non-finite number or a text that is not UTF-8
  };
};

// The one error of the JSON layer: reading a document that is not JSON or
// does not have the shape of its record, or writing a value JSON cannot hold.
// Errors with the same case are equal, wherever they happened.
class JsonError : public ErrorWithCode<JsonErrorCases> {
 public:
  // `path` names where in the document the problem is, as "tabs[2].token".
  JsonError(Code code, std::string path = {});

  const std::string& path() const noexcept { return path_; }
  // The case's text, followed by the path when there is one.
  const char* what() const noexcept override { return message_.c_str(); }

  // Records the enclosing key or index as the error travels out of a nested value.
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  static const char* describe(Code code) noexcept;
  void updateMessage();

  std::string path_;
  std::string message_;
};

// Every record with a JSON form has `std::string toJson(const T&)` (compact,
// keys in declaration order, absent optionals left out) declared beside it,
// and an instance of this template that reads one from a document, named
// beside it as `extern template T fromJson<T>(std::string_view)`. Reading a
// type without a JSON form fails to link.
template <class T>
T fromJson(std::string_view json);

}  // namespace kadrel
