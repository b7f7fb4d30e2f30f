#include "json/WideIntegers.hpp"

#include <cstddef>
#include <vector>

namespace kadrel::json {
namespace {

constexpr std::string_view kLargestUnsigned = "18446744073709551615";  // 2^64 - 1
constexpr std::string_view kLargestNegated = "9223372036854775808";    // -(-2^63)

bool endsToken(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '{':
    case '}':
    case '[':
    case ']':
    case ',':
    case ':':
    case '"': return true;
    default: return false;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the decimal digits `digits` (no leading zero) exceed `limit`.
bool exceeds(std::string_view digits, std::string_view limit) {
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

// Whether `token` is an integer literal the parser cannot hold in 64 bits.
bool isWideInteger(std::string_view token) {
  const bool negative = !token.empty() && token.front() == '-';
  const std::string_view digits = negative ? token.substr(1) : token;
  if (digits.empty() || digits.front() == '0') return false;  // "0" fits; "01" is no literal
  for (const char c : digits) {
    if (!isDigit(c)) return false;
  }
  return exceeds(digits, negative ? kLargestNegated : kLargestUnsigned);
}

// The index just past the string that opens at `start` (a quote), or the end
// of `text` when it is never closed.
std::size_t skipString(std::string_view text, std::size_t start) {
  std::size_t i = start + 1;
  while (i < text.size()) {
    if (text[i] == '\\') {
      i += 2;  // the escaped byte cannot close the string
    } else if (text[i] == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

}  // namespace

std::optional<std::string> widenedIntegerLiterals(std::string_view text) {
  std::vector<std::size_t> ends;  // where ".0" goes
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      i = skipString(text, i);
    } else if (endsToken(text[i])) {
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !endsToken(text[i])) ++i;
      if (isWideInteger(text.substr(start, i - start))) ends.push_back(i);
    }
  }
  if (ends.empty()) return std::nullopt;

  std::string widened;
  widened.reserve(text.size() + 2 * ends.size());
  std::size_t copied = 0;
  for (const std::size_t end : ends) {
    widened.append(text.substr(copied, end - copied));
    widened.append(".0");
    copied = end;
  }
  widened.append(text.substr(copied));
  return widened;
}

}  // namespace kadrel::json
