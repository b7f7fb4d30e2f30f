#pragma once

#include <simdjson.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kadrel::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

// One parsed document. simdjson reads strictly: invalid UTF-8 and lone
// surrogate escapes are refused. An integer literal beyond 64 bits reads as
// the nearest double, as any other number too wide for an integer does (a
// field that needs an integer then refuses it as out of range). Every document is
// parsed afresh with the default settings; only the parser's buffers are
// reused: one set per thread for documents up to 32 MiB, and one for the
// process for larger ones up to 64 MiB (larger still are freed with their
// document).
class Document {
 public:
  // Throws JsonError(invalidJson) when `text` is not one JSON value.
  explicit Document(std::string_view text);
  // The same for a text followed by SIMDJSON_PADDING readable bytes, which the
  // parser reads in place instead of copying (a shorter padding is copied).
  explicit Document(simdjson::padded_string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Element root() const { return root_; }

 private:
  // The parser a document of `size` bytes reads with: a reusable one (the
  // thread's, or the process's for a large document) while no other document
  // holds it, else one of its own.
  class Parser {
   public:
    explicit Parser(std::size_t size);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    simdjson::dom::parser& get() { return *parser_; }

   private:
    std::unique_ptr<simdjson::dom::parser> owned_;
    simdjson::dom::parser* parser_;
    bool large_ = false;
  };

  // Parses `text` (in place unless `copy`), giving integer literals beyond
  // 64 bits a second chance as doubles.
  void parse(std::string_view text, bool copy);

  Parser parser_;
  Element root_;
};

// Keys are a few bytes long: a plain loop beats a call to memcmp.
inline bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The first member of `object` named by each of `keys`, found in one pass over
// the members; a later member with the same key is ignored, as simdjson's own
// lookup ignores it. A key the object lacks leaves its place empty. Members in
// the order of `keys` (as our writer puts them) match at the first comparison.
template <std::size_t N>
std::array<std::optional<Element>, N> members(Object object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<Element>, N> found;
  std::size_t expected = 0;
  const auto next = [](std::size_t i) { return i + 1 == N ? 0 : i + 1; };
  for (const auto member : object) {
    std::size_t i = expected;
    for (std::size_t tried = 0; tried < N; ++tried, i = next(i)) {
      if (sameKey(member.key, keys[i])) {
        if (!found[i]) found[i] = member.value;
        expected = next(i);
        break;
      }
    }
  }
  return found;
}

// The reading rules shared by every record; each throws JsonError on a value
// of the wrong type or range.
Object readObject(Element element);
Array readArray(Element element);
std::string_view readString(Element element);
bool readBool(Element element);
// A JSON number with an integral value that fits 64 bits; 1.0 reads as 1.
std::int64_t readInteger(Element element);
// Any JSON number.
double readNumber(Element element);

}  // namespace kadrel::json
