#pragma once

#include <optional>
#include <string_view>

#include "kadrel/ErrorWithCode.hpp"

namespace kadrel {

// The cases of WallpaperFailure.
struct WallpaperFailureCases {
  enum Code {
    invalidImage,      // the file is not a picture that can be read
    missingImage,      // nothing is at the picture's path
    invalidReference,  // the stored reference or the display is unusable
  };
};

// The error of the wallpaper store, meant for people: errorDescription() is
// a whole sentence that names the remedy.
class WallpaperFailure : public ErrorWithCode<WallpaperFailureCases> {
 public:
  explicit WallpaperFailure(Code code) noexcept : ErrorWithCode(code, describe(code)) {}

  // The case whose raw value is `rawValue` ("invalidImage", "missingImage",
  // "invalidReference"); nothing for any other text.
  static std::optional<WallpaperFailure> fromRawValue(std::string_view rawValue) noexcept;

  std::string_view rawValue() const noexcept;
  // The message shown to the user; what() gives the same text.
  std::string_view errorDescription() const noexcept { return what(); }

 private:
  static const char* describe(Code code) noexcept;
};

}  // namespace kadrel
