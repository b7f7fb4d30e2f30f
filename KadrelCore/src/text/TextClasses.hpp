#pragma once

// Numbers for texts, equal exactly when the texts are equal as texts
// (text::equal: canonically equivalent spellings are one text). A rule that
// compares many texts with many others numbers each text once, normalising it
// once, and then groups and compares numbers.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/Text.hpp"

namespace kadrel::text {

class TextClasses {
 public:
  // The number of `text`'s class; a text unlike every one seen so far gets
  // the next number, starting at 0.
  std::size_t of(std::string_view text) {
    return classes_.try_emplace(equalityKey(text), classes_.size()).first->second;
  }

  // The number of `text`'s class when some text of it was numbered already.
  std::optional<std::size_t> find(std::string_view text) const {
    const auto found = classes_.find(equalityKey(text));
    if (found == classes_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::unordered_map<std::string, std::size_t> classes_;
};

}  // namespace kadrel::text
