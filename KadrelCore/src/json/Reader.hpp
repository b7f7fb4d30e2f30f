#pragma once

#include <simdjson.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kadrel::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

// One parsed document. simdjson reads strictly: invalid UTF-8, lone surrogate
// escapes and integer literals beyond 64 bits are refused. Every document is
// parsed afresh with the default settings; only the parser's buffers are
// reused, one set per thread (buffers grown for a document of tens of MiB are
// freed with it).
class Document {
 public:
  // Throws JsonError(invalidJson) when `text` is not one JSON value.
  explicit Document(std::string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Element root() const { return root_; }

 private:
  // The parser a document reads with: the thread's reusable one while no
  // other document of the thread holds it, else one of its own.
  class Parser {
   public:
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    simdjson::dom::parser& get() { return *parser_; }

   private:
    std::unique_ptr<simdjson::dom::parser> owned_;
    simdjson::dom::parser* parser_;
  };

  Parser parser_;
  Element root_;
};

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
