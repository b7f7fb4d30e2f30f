#pragma once

#include <system_error>

namespace kadrel {

// The file-error family that the stores report beside the operating system's
// own errors, with the codes the desktop platform gives them. Thrown as
// std::system_error, e.g. std::system_error(FileError::fileReadCorruptFile).
enum class FileError {
  fileReadUnknown = 256,
  fileReadNoPermission = 257,
  fileReadCorruptFile = 259,
  fileReadNoSuchFile = 260,
  fileReadInapplicableStringEncoding = 261,
  fileReadTooLarge = 263,
  fileWriteUnknown = 512,
  fileWriteNoPermission = 513,
  fileWriteInvalidFileName = 514,
  fileWriteFileExists = 516,
  fileWriteOutOfSpace = 640,
};

const std::error_category& fileErrorCategory() noexcept;

inline std::error_code make_error_code(FileError error) noexcept {
  return {static_cast<int>(error), fileErrorCategory()};
}

}  // namespace kadrel

template <>
struct std::is_error_code_enum<kadrel::FileError> : std::true_type {};
