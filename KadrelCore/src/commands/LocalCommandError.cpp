#include "kadrel/LocalCommandError.hpp"

namespace kadrel {
namespace {

// Null-terminated, so what() can hand out the same text.
constexpr const char* messageText(LocalCommandError::Code code) noexcept {
  switch (code) {
    case LocalCommandError::invalidRequest:
      return "Use a version-1 list, status, select or restore request with a UUID request id and a sceneID only "
             "for select/restore.";
    case LocalCommandError::unsupportedVersion: return "Only local command protocol version 1 is supported.";
    case LocalCommandError::busy:
      return "Kadrel is already performing an operation. Read status and retry after it finishes.";
    case LocalCommandError::editing: return "Finish or cancel the open Save scene sheet before changing the selection.";
    case LocalCommandError::sceneNotFound: return "The requested scene UUID does not exist. List scenes again.";
    case LocalCommandError::restoreUnavailable:
      return "Kadrel did not produce a completed restore result for this request. Check status.";
    case LocalCommandError::responseTooLarge: return "The result exceeds the local response size limit.";
  }
  return "Local command error.";
}

}  // namespace

std::string_view LocalCommandError::message() const noexcept { return messageText(code_); }

const char* LocalCommandError::what() const noexcept { return messageText(code_); }

}  // namespace kadrel
