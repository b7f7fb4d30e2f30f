#pragma once

#include <string_view>

#include "kadrel/ErrorWithCode.hpp"

namespace kadrel {

// The cases of LocalCommandError.
struct LocalCommandErrorCases {
  enum Code {
    invalidRequest,      // malformed, oversized, unknown member, mistyped or inconsistent request
    unsupportedVersion,  // a well-formed request of another protocol version
    busy,                // another select or restore is running, or the application is busy
    editing,             // the save-scene sheet is open
    sceneNotFound,       // no scene has the requested id
    restoreUnavailable,  // no matching restore result, or the application is gone
    responseTooLarge,    // the encoded response exceeds the transport's limit
  };
};

// The error codes of the local command protocol. Thrown by
// LocalCommandRequest::decode (invalidRequest, unsupportedVersion) and carried
// as an ordinary value in a LocalCommandResponse; every case has a fixed
// message meant for the person driving the client.
class LocalCommandError : public ErrorWithCode<LocalCommandErrorCases> {
 public:
  explicit LocalCommandError(Code code) noexcept : ErrorWithCode(code, describe(code)) {}

  // A whole sentence that names the remedy; what() gives the same text.
  std::string_view message() const noexcept { return what(); }

 private:
  static const char* describe(Code code) noexcept;
};

}  // namespace kadrel
