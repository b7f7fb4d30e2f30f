#pragma once

#include <optional>
#include <string_view>

namespace kadrel::platform {

// What callers ask of a parsed URL reference.
struct UrlReference {
  // The scheme as written (letter case kept); empty for a relative reference.
  std::string_view scheme;
};

// Parses the whole of `text` as an RFC 3986 URI reference; absent when any
// part of it does not fit the grammar (spaces, braces, non-ASCII bytes, ...).
// The result points into `text`.
std::optional<UrlReference> parseUrlReference(std::string_view text);

}  // namespace kadrel::platform
