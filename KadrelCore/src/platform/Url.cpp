#include "platform/Url.hpp"

#include <uriparser/Uri.h>

namespace kadrel::platform {

std::optional<UrlReference> parseUrlReference(std::string_view text) {
  // uriparser refuses a null start even for an empty range.
  if (text.empty()) return UrlReference{};
  UriUriA uri;
  const char* errorPosition = nullptr;
  // The ranged call parses up to the given end, so an embedded NUL or any
  // trailing text that is not part of the reference fails the parse.
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition) != URI_SUCCESS) {
    return std::nullopt;
  }
  const std::string_view scheme =
      uri.scheme.first == nullptr ? std::string_view{}
                                  : std::string_view(uri.scheme.first, static_cast<std::size_t>(uri.scheme.afterLast - uri.scheme.first));
  uriFreeUriMembersA(&uri);
  return UrlReference{scheme};
}

}  // namespace kadrel::platform
