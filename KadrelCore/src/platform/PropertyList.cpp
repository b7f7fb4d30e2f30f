/*
 * Reads one text entry from a property list with libplist, copying the string out before the
 * parsed tree is freed.
 */
#include "platform/PropertyList.hpp"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace kadrel::platform {

std::optional<std::string> propertyListText(std::string_view bytes, const std::string& key) {
  // libplist takes a 32-bit length, so larger inputs are refused rather than truncated by the
  // cast.
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
  // Frees the parsed tree on every return; a failed parse leaves it null, which is checked next.
  const std::unique_ptr<void, void (*)(plist_t)> root(parsed, &plist_free);
  if (root == nullptr || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  const plist_t entry = plist_dict_get_item(root.get(), key.c_str());
  if (entry == nullptr || plist_get_node_type(entry) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(entry, &length);
  if (text == nullptr) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace kadrel::platform
