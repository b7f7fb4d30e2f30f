/*
 * Compiles an ICU pattern once, then builds a fresh matcher for each search over the UTF-8 text in
 * place, so positions come back as byte offsets. A compile failure becomes std::invalid_argument;
 * a failure during a search becomes std::runtime_error through check.
 */
#include "text/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include <stdexcept>
#include <string>

#include "text/Utf8Text.hpp"

namespace kadrel::text {
namespace {

void check(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU regular expression failed: ") + u_errorName(status));
}

// A matcher per search: a pattern is shareable between threads, a matcher is
// not. `input` must outlive the matcher.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern, Utf8Text& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
  check(status);
  matcher->reset(input.get());
  return matcher;
}

}  // namespace

Regex::Regex(std::string_view pattern) {
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  // icuLength throws std::length_error for a pattern beyond the 32-bit offset range.
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), icuLength(pattern)));
  pattern_.reset(icu::RegexPattern::compile(source, 0, where, status));
  if (U_FAILURE(status) || !pattern_) {
    throw std::invalid_argument(std::string("invalid regular expression (") + u_errorName(status) + ")");
  }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::hasMatch(std::string_view text) const {
  Utf8Text input(text);
  // input is declared before matcher, so the matcher is destroyed first, as matcherFor requires.
  const std::unique_ptr<icu::RegexMatcher> matcher = matcherFor(*pattern_, input);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(status);
  check(status);
  return found;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
  Utf8Text input(text);
  const std::unique_ptr<icu::RegexMatcher> matcher = matcherFor(*pattern_, input);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher->find(status);
  check(status);
  if (!found) return std::nullopt;
  // With UTF-8 input ICU's indices are byte offsets.
  const auto rangeOf = [&](std::int32_t group) -> std::optional<ByteRange> {
    const std::int64_t begin = matcher->start64(group, status);
    const std::int64_t end = matcher->end64(group, status);
    check(status);
    // A negative start means the group took no part in the match.
    if (begin < 0) return std::nullopt;
    return ByteRange{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
  };
  // Group 0 is the whole match, which has a range whenever find succeeded.
  RegexMatch match{*rangeOf(0), {}};
  const std::int32_t groups = matcher->groupCount();
  match.captures.reserve(static_cast<std::size_t>(groups));
  // Captures are filled in group order from 1 to groupCount, so index i holds group i + 1.
  for (std::int32_t group = 1; group <= groups; ++group) match.captures.push_back(rangeOf(group));
  return match;
}

}  // namespace kadrel::text
