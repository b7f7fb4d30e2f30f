// Arbitrary bytes through the rewrite of integer literals beyond 64 bits: a
// document the parser accepts is never rewritten, a rewrite leaves nothing
// more to rewrite, and it only ever inserts ".0" after a run of digits.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "json/WideIntegers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> widened = kadrel::json::widenedIntegerLiterals(text);

  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  const bool parsed = parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
  if (parsed && widened) std::abort();
  if (!widened) return 0;

  if (kadrel::json::widenedIntegerLiterals(*widened)) std::abort();
  // Walk both texts: they differ only by ".0" after a digit.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < text.size()) {
    if (text[i] == (*widened)[j]) {
      ++i;
      ++j;
    } else if (widened->compare(j, 2, ".0") == 0 && i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') {
      j += 2;
    } else {
      std::abort();
    }
  }
  const std::string_view rest = std::string_view(*widened).substr(j);
  if (!(rest.empty() || rest == ".0")) std::abort();
  return 0;
}
