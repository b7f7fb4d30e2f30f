/*
 * Builds JsonError messages from a fixed text for each code plus the path to the failing value,
 * which grows outward as callers prepend keys and indexes.
 */
#include "kadrel/Json.hpp"

#include <string>

namespace kadrel {

const char* JsonError::describe(Code code) noexcept {
  switch (code) {
    case invalidJson: return "the text is not valid JSON";
    case missingKey: return "a required key is missing";
    case wrongType: return "a value has the wrong JSON type";
    case outOfRange: return "a number is out of range for its field";
    case invalidValue: return "a value is not one the field accepts";
    case notEncodable: return "a value cannot be written as JSON";
  }
  // Reached only for a code outside the listed enumerators.
  return "JSON error";
}

JsonError::JsonError(Code code, std::string path) : ErrorWithCode(code, describe(code)), path_(std::move(path)) {
  updateMessage();
}

void JsonError::prependKey(std::string_view key) {
  // A key is joined by a dot except before an index: prepending "a" to "b" gives "a.b", to "[2].b"
  // gives "a[2].b".
  if (path_.empty() || path_.front() == '[') {
    path_.insert(0, key);
  } else {
    path_.insert(0, std::string(key) + '.');
  }
  updateMessage();
}

void JsonError::prependIndex(std::size_t index) {
  std::string prefix = '[' + std::to_string(index) + ']';
  // An index takes a dot after it only before a key: 3 before "b" gives "[3].b", before "[1]"
  // gives "[3][1]".
  if (!path_.empty() && path_.front() != '[') prefix += '.';
  path_.insert(0, prefix);
  updateMessage();
}

void JsonError::updateMessage() {
  // Rebuilt from the base text each time, so the message always ends with the current path and
  // never with an older one.
  message_ = ErrorWithCode::what();
  if (!path_.empty()) message_ += " at \"" + path_ + '"';
}

}  // namespace kadrel
