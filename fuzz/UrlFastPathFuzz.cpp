// The page-address check's one-pass recogniser against uriparser on the same
// input: whenever the recogniser answers, uriparser must accept the text with
// the same scheme, and BrowserWindowSnapshot::allowedURL must answer exactly
// as the address rule does with uriparser alone. A disagreement traps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kadrel/Browser.hpp"
#include "platform/Url.hpp"

namespace {

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowercase) {
  if (text.size() != lowercase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lowercase[i]) return false;
  }
  return true;
}

// The address rule, step by step, with the full parser only.
bool referenceAllowed(std::string_view url) {
  if (url.size() > kadrel::BrowserWindowSnapshot::maximumURLBytes) return false;
  const auto parsed = kadrel::platform::parseUrlReferenceFully(url);
  if (!parsed || parsed->scheme.empty()) return false;
  for (std::string_view scheme : {"http", "https", "file"}) {
    if (equalsIgnoringAsciiCase(parsed->scheme, scheme)) return true;
  }
  return url == "chrome://newtab/" || url == "about:blank";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto fast = kadrel::platform::commonShapeScheme(text)) {
    const auto full = kadrel::platform::parseUrlReferenceFully(text);
    if (!full || full->scheme != *fast) __builtin_trap();
  }
  if (kadrel::BrowserWindowSnapshot::allowedURL(text) != referenceAllowed(text)) __builtin_trap();
  return 0;
}
