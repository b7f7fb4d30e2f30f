#pragma once

// Integer literals beyond 64 bits. Any JSON number reads as a double, but the
// parser refuses a document that holds an integer literal outside the range
// [-2^63, 2^64 - 1] outright, which would lose a whole scene file or browser
// message for one wide number. The document reader retries such a document
// once, on a copy rewritten by this function.

#include <optional>
#include <string>
#include <string_view>

namespace kadrel::json {

// `text` with ".0" appended to every integer literal outside the 64-bit range,
// so that each reads as the nearest double, or nothing when no literal needs
// it. Only whole number tokens outside strings are touched: a run of bytes
// between JSON whitespace, structural characters or quotes that is exactly
// -?[1-9][0-9]*. Text inside strings (escapes included) and anything that is
// not such a token, valid or not, is copied unchanged, so a document that was
// valid JSON is never rewritten, and an invalid one stays invalid.
std::optional<std::string> widenedIntegerLiterals(std::string_view text);

}  // namespace kadrel::json
