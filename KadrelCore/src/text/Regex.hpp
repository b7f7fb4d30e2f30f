#pragma once

// Regular expressions in ICU's syntax over UTF-8 texts.

#include <unicode/uversion.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "text/Text.hpp"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace kadrel::text {

// Where a match lies in the searched text, in bytes.
struct RegexMatch {
  ByteRange range;
  // Capture groups 1, 2, ... in pattern order; absent for a group that took
  // no part in the match.
  std::vector<std::optional<ByteRange>> captures;

  friend bool operator==(const RegexMatch&, const RegexMatch&) = default;
};

// A pattern compiled once and matched any number of times, from any number of
// threads at once. No flags and no locale: "^" and "$" bind to the start and
// the end of the whole text ("$" also before a line break that ends it), and
// "." does not match line breaks.
class Regex {
 public:
  // Throws std::invalid_argument when `pattern` is not a valid pattern.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // Whether the pattern matches somewhere in `text`.
  bool hasMatch(std::string_view text) const;

  // The first match in `text`, or nothing. Bad bytes in `text` read as
  // U+FFFD and keep their offsets.
  std::optional<RegexMatch> firstMatch(std::string_view text) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace kadrel::text
