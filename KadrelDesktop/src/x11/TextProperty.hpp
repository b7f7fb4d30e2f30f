#pragma once
// Window texts as X delivers them, made into valid UTF-8: WM_NAME of type
// STRING is Latin-1. (_NET_WM_NAME is meant to be UTF-8 but nothing enforces
// it: the text layer's validUtf8 repairs it.) Pure, no X calls.

#include <string>
#include <string_view>

namespace kadrel::desktop::x11 {

// Latin-1 (ISO 8859-1) text as UTF-8.
std::string utf8FromLatin1(std::string_view latin1);

}  // namespace kadrel::desktop::x11
