#pragma once

// Reading a document with simdjson On-Demand: no tape is built and no text is
// copied beyond the parser's own buffer, for callers that only need to judge
// a document rather than keep its records (the host's check of a frame).
//
// On-Demand checks only what is read, so every value here is read to its end:
// fields with their typed helpers and anything else with skip(), which checks
// the skipped value as the whole-document parser would. Each helper throws
// JsonError where a value does not read; callers that need the exact error of
// the whole-document reader (its path, its handling of integer literals
// beyond 64 bits) fall back to that reader when this one fails.

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace kadrel::json::onDemand {

using Value = simdjson::ondemand::value;
using Object = simdjson::ondemand::object;
using Array = simdjson::ondemand::array;

// Throws JsonError(invalidJson): the document does not read here.
[[noreturn]] void throwInvalid();

// One document read in place. The thread's parser is reused while no other
// document of the thread holds it.
class Document {
 public:
  // Throws JsonError(invalidJson) when `text` lacks the parser's padding or
  // does not start as JSON.
  explicit Document(simdjson::padded_string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The root as an object; throws JsonError(wrongType) for any other value.
  Object rootObject();
  // Throws JsonError(invalidJson) when anything follows the root value.
  void expectEnd();

 private:
  // The thread's reusable parser while no other document of the thread
  // holds it, else one of its own.
  class Parser {
   public:
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    simdjson::ondemand::parser& get() { return *parser_; }

   private:
    std::unique_ptr<simdjson::ondemand::parser> owned_;
    simdjson::ondemand::parser* parser_;
  };

  // The document with a question On-Demand keeps to itself in this version:
  // whether every token has been read.
  class Root : public simdjson::ondemand::document {
   public:
    Root() = default;
    explicit Root(simdjson::ondemand::document&& document) : simdjson::ondemand::document(std::move(document)) {}
    bool atEnd() const { return iter.at_end(); }
  };

  Parser parser_;
  Root document_;
};

Object readObject(Value& value);
Array readArray(Value& value);
std::string_view readString(Value& value);
bool readBool(Value& value);
// A number with an integral value that fits 64 bits, as json::readInteger.
std::int64_t readInteger(Value& value);
double readNumber(Value& value);
// Null reads as absent.
std::optional<std::string_view> readOptionalString(Value& value);
// Consumes a null; false (nothing consumed) for any other value.
bool readNull(Value& value);
// Consumes a value of any kind, checking it as the whole-document parser does.
void skip(Value& value);

// The place of a member's key among `keys`, or `keys.size()` for a key not
// listed. A key written with escapes is compared unescaped.
std::size_t keyIndex(simdjson::ondemand::field& member, const std::string_view* keys, std::size_t count);

// Calls `read(index, value)` for the first member named by each of `keys`, in
// document order, and skips every other member (later repeats of a key
// included), so that the first of repeated keys wins as in json::members.
// `read` must consume the value it is given. Returns which keys were found.
template <std::size_t N, class Read>
std::array<bool, N> forEachMember(Object object, const std::array<std::string_view, N>& keys, Read read) {
  std::array<bool, N> seen{};
  for (auto result : object) {
    simdjson::ondemand::field member;
    if (std::move(result).get(member) != simdjson::SUCCESS) throwInvalid();
    const std::size_t index = keyIndex(member, keys.data(), N);
    if (index < N && !seen[index]) {
      seen[index] = true;
      read(index, member.value());
    } else {
      skip(member.value());
    }
  }
  return seen;
}

// Calls `read(value)` for each element of `array`.
template <class Read>
void forEachElement(Array array, Read read) {
  for (auto result : array) {
    Value element;
    if (std::move(result).get(element) != simdjson::SUCCESS) throwInvalid();
    read(element);
  }
}

}  // namespace kadrel::json::onDemand
