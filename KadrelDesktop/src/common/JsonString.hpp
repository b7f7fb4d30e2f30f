#pragma once
// The one JSON text writer of the desktop module, for the few values the
// core's record writers (`toJson`) do not cover: a text as a quoted JSON
// string. Records themselves are always written by the core.

#include <string>
#include <string_view>

namespace kadrel::desktop {

// Appends `text` to `out` as a JSON string: quotes, backslash and control
// characters escaped, every other valid UTF-8 sequence kept as it is. Bytes
// that are not valid UTF-8 (a file name can hold any) become U+FFFD, so the
// result is always a JSON document a strict reader accepts.
void appendJsonString(std::string& out, std::string_view text);

// `text` as a JSON string.
std::string jsonString(std::string_view text);

}  // namespace kadrel::desktop
