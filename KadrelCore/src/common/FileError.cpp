/*
 * Defines the error category for FileError codes, so a std::error_code built with it prints a
 * user-facing sentence for each read or write failure. std::error_category compares categories by
 * address, so every caller must share one object. fileErrorCategory therefore always returns the
 * same function-local static instance.
 */
#include "kadrel/FileError.hpp"

#include <string>

namespace kadrel {
namespace {

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "kadrel.file"; }

  std::string message(int code) const override {
    switch (static_cast<FileError>(code)) {
      case FileError::fileReadUnknown: return "The file couldn't be opened.";
      case FileError::fileReadNoPermission: return "You don't have permission to view the file.";
      case FileError::fileReadCorruptFile: return "The file couldn't be opened because it isn't in the correct format.";
      case FileError::fileReadNoSuchFile: return "The file couldn't be opened because there is no such file.";
      case FileError::fileReadInapplicableStringEncoding:
        return "The file couldn't be opened because its text is not in the expected encoding.";
      case FileError::fileReadTooLarge: return "The file couldn't be opened because it is too large.";
      case FileError::fileWriteUnknown: return "The file couldn't be saved.";
      case FileError::fileWriteNoPermission: return "You don't have permission to save the file.";
      case FileError::fileWriteInvalidFileName:
        return "The file couldn't be saved because the name or content is invalid.";
      case FileError::fileWriteFileExists:
        return "The file couldn't be saved because a file with the same name already exists.";
      case FileError::fileWriteOutOfSpace: return "The file couldn't be saved because there isn't enough space.";
    }
    // Codes outside the enumeration fall through the switch. Code 99, for example, gives "File
    // error 99."
    return "File error " + std::to_string(code) + ".";
  }
};

}  // namespace

const std::error_category& fileErrorCategory() noexcept {
  // Constructed on the first call, with thread-safe initialization guaranteed by the language, and
  // kept until program exit.
  static const FileErrorCategory category;
  return category;
}

}  // namespace kadrel
