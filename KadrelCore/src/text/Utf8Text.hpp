#pragma once

// ICU over UTF-8 bytes in place, so that ICU's positions are byte offsets of
// the caller's text and nothing is converted to UTF-16 first. Bad bytes read
// as U+FFFD, one per ill-formed sequence, and keep their offsets.

#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace kadrel::text {

// The length of `text` in ICU's 32-bit offsets.
inline std::int32_t icuLength(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("text longer than 2 GiB");
  }
  return static_cast<std::int32_t>(text.size());
}

// A read-only UText over `text`, which must outlive it and every ICU object
// that was given it.
class Utf8Text {
 public:
  explicit Utf8Text(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, text.data(), icuLength(text), &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU UTF-8 text unavailable");
  }
  ~Utf8Text() { utext_close(&text_); }
  Utf8Text(const Utf8Text&) = delete;
  Utf8Text& operator=(const Utf8Text&) = delete;

  UText* get() { return &text_; }

 private:
  UText text_ = UTEXT_INITIALIZER;
};

}  // namespace kadrel::text
