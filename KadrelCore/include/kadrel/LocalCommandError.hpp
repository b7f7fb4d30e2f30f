#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace kadrel {

// The error codes of the local command protocol. Thrown by
// LocalCommandRequest::decode (invalidRequest, unsupportedVersion) and carried
// as an ordinary value in a LocalCommandResponse; every case has a fixed
// message meant for the person driving the client.
class LocalCommandError : public std::exception {
 public:
  enum Code {
    invalidRequest,      // malformed, oversized, unknown member, mistyped or inconsistent request
    unsupportedVersion,  // a well-formed request of another protocol version
    busy,                // another select or restore is running, or the application is busy
    editing,             // the save-scene sheet is open
    sceneNotFound,       // no scene has the requested id
    restoreUnavailable,  // no matching restore result, or the application is gone
    responseTooLarge,    // the encoded response exceeds the transport's limit
  };

  explicit LocalCommandError(Code code) noexcept : code_(code) {}

  Code value() const noexcept { return code_; }

  // A whole sentence that names the remedy.
  std::string_view message() const noexcept;
  const char* what() const noexcept override;

  friend bool operator==(const LocalCommandError& a, const LocalCommandError& b) noexcept { return a.code_ == b.code_; }

 private:
  Code code_;
};

}  // namespace kadrel

template <>
struct std::hash<kadrel::LocalCommandError> {
  std::size_t operator()(const kadrel::LocalCommandError& error) const noexcept {
    return static_cast<std::size_t>(error.value());
  }
};
