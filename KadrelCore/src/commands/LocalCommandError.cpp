/*
 * Maps each local command error code to the sentence a client sees, which usually names the next
 * step, such as listing scenes again or reading status.
 */
#include "kadrel/LocalCommandError.hpp"

namespace kadrel {

const char* LocalCommandError::describe(Code code) noexcept {
  switch (code) {
    case invalidRequest:
      return "Use a version-1 list, status, select or restore request with a UUID request id and a sceneID only "
             "for select/restore.";
    case unsupportedVersion: return "Only local command protocol version 1 is supported.";
    case busy: return "Kadrel is already performing an operation. Read status and retry after it finishes.";
    case editing: return "Finish or cancel the open Save scene sheet before changing the selection.";
    case sceneNotFound: return "The requested scene UUID does not exist. List scenes again.";
    case restoreUnavailable: return "Kadrel did not produce a completed restore result for this request. Check status.";
    case responseTooLarge: return "The result exceeds the local response size limit.";
  }
  // Reached only for a code value outside the listed cases, such as one cast from an integer,
  // since every named case returns inside the switch.
  return "Local command error.";
}

}  // namespace kadrel
