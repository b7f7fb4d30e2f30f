#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

namespace kadrel {

// The error of the wallpaper store, meant for people: errorDescription() is
// a whole sentence that names the remedy.
class WallpaperFailure : public std::exception {
 public:
  enum Code {
    invalidImage,      // the file is not a picture that can be read
    missingImage,      // nothing is at the picture's path
    invalidReference,  // the stored reference or the display is unusable
  };

  explicit WallpaperFailure(Code code) noexcept : code_(code) {}

  // The case whose raw value is `rawValue` ("invalidImage", "missingImage",
  // "invalidReference"); nothing for any other text.
  static std::optional<WallpaperFailure> fromRawValue(std::string_view rawValue) noexcept;

  Code value() const noexcept { return code_; }
  std::string_view rawValue() const noexcept;
  // The message shown to the user; what() gives the same text.
  std::string_view errorDescription() const noexcept;
  const char* what() const noexcept override;

  friend bool operator==(const WallpaperFailure& a, const WallpaperFailure& b) noexcept { return a.code_ == b.code_; }

 private:
  Code code_;
};

}  // namespace kadrel

template <>
struct std::hash<kadrel::WallpaperFailure> {
  std::size_t operator()(const kadrel::WallpaperFailure& failure) const noexcept {
    return static_cast<std::size_t>(failure.value());
  }
};
