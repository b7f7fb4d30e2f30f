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
// The result points into `text`. Texts of the usual page-address shape are
// recognised in one pass (commonShapeScheme); everything else goes to
// uriparser, which stays the authority on the grammar.
std::optional<UrlReference> parseUrlReference(std::string_view text);

// The two halves of parseUrlReference, offered so that the fast one can be
// held against the full parser (the fuzz target does).
//
// The scheme of `text` when the whole text has the shape
//   scheme "://" reg-name [":" port] [path] ["?" query] ["#" fragment]
// (no IP literal, no user info); absent for any other text, which may still be
// a URI reference. Whenever it answers, uriparser accepts the text with the
// same scheme.
std::optional<std::string_view> commonShapeScheme(std::string_view text);
// uriparser alone.
std::optional<UrlReference> parseUrlReferenceFully(std::string_view text);

}  // namespace kadrel::platform
