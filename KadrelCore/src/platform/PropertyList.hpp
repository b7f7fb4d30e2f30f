#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kadrel::platform {

// The text stored under `key` in a property list (XML or binary, as an
// application's Info.plist is) whose top-level value is a dictionary. Nothing
// when `bytes` are not a property list, the top level is not a dictionary, or
// the entry is missing or is not text.
std::optional<std::string> propertyListText(std::string_view bytes, const std::string& key);

}  // namespace kadrel::platform
