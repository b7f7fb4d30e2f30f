#include "json/Reader.hpp"

#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include "json/WideIntegers.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::json {
namespace {

// 2^63: the first double past the signed 64-bit range.
constexpr double kIntegerLimit = 9223372036854775808.0;

// The thread's parser keeps its buffers between documents, so that a
// document is not parsed into freshly allocated (and freshly faulted-in)
// memory every time. Buffers grown past this size (a store of some 800
// scenes of a browser user, whose parse leaves about 65 MiB resident) are
// freed when their document is released rather than held for the thread's
// lifetime.
constexpr std::size_t kThreadRetainedCapacity = std::size_t{32} << 20;
// Larger documents (a store of up to some 1,600 such scenes) are parsed by
// one parser for the whole process, which keeps its buffers up to this size:
// faulting in fresh buffers cost such a load a third of its time, and one set
// bounds what is held however many threads load the store.
constexpr std::size_t kLargeRetainedCapacity = std::size_t{64} << 20;

struct ReusableParser {
  simdjson::dom::parser parser;
  bool inUse = false;
};

ReusableParser& threadParser() {
  thread_local ReusableParser reusable;
  return reusable;
}

struct LargeParser {
  simdjson::dom::parser parser;
  std::mutex inUse;
};

LargeParser& largeParser() {
  // Never destroyed, so that no thread still parsing at exit meets a dead one.
  static LargeParser& large = *new LargeParser;
  return large;
}

}  // namespace

Document::Parser::Parser(std::size_t size) {
  if (size > kThreadRetainedCapacity) {
    LargeParser& large = largeParser();
    if (large.inUse.try_lock()) {
      large_ = true;
      parser_ = &large.parser;
      return;
    }
  } else if (ReusableParser& reusable = threadParser(); !reusable.inUse) {
    reusable.inUse = true;
    parser_ = &reusable.parser;
    return;
  }
  owned_ = std::make_unique<simdjson::dom::parser>();
  parser_ = owned_.get();
}

Document::Parser::~Parser() {
  if (owned_) return;
  if (large_) {
    LargeParser& large = largeParser();
    if (large.parser.capacity() > kLargeRetainedCapacity) large.parser = simdjson::dom::parser();
    large.inUse.unlock();
    return;
  }
  ReusableParser& reusable = threadParser();
  reusable.inUse = false;
  if (reusable.parser.capacity() > kThreadRetainedCapacity) reusable.parser = simdjson::dom::parser();
}

Document::Document(std::string_view text) : parser_(text.size()) { parse(text, true); }

Document::Document(simdjson::padded_string_view text) : parser_(text.size()) {
  parse(text, text.capacity() - text.size() < simdjson::SIMDJSON_PADDING);
}

void Document::parse(std::string_view text, bool copy) {
  simdjson::error_code error = parser_.get().parse(text.data(), text.size(), copy).get(root_);
  // The parser refuses integer literals beyond 64 bits as bad numbers; any
  // number reads as a double, so such a document gets one more try with them
  // written as doubles. The parser copies what it keeps, so the copy can go.
  if (error == simdjson::NUMBER_ERROR) {
    if (const std::optional<std::string> widened = widenedIntegerLiterals(text)) {
      error = parser_.get().parse(widened->data(), widened->size()).get(root_);
    }
  }
  if (error != simdjson::SUCCESS) throw JsonError(JsonError::invalidJson);
}

Object readObject(Element element) {
  Object object;
  if (element.get_object().get(object) != simdjson::SUCCESS) throw JsonError(JsonError::wrongType);
  return object;
}

Array readArray(Element element) {
  Array array;
  if (element.get_array().get(array) != simdjson::SUCCESS) throw JsonError(JsonError::wrongType);
  return array;
}

std::string_view readString(Element element) {
  std::string_view text;
  if (element.get_string().get(text) != simdjson::SUCCESS) throw JsonError(JsonError::wrongType);
  return text;
}

bool readBool(Element element) {
  bool value;
  if (element.get_bool().get(value) != simdjson::SUCCESS) throw JsonError(JsonError::wrongType);
  return value;
}

std::int64_t readInteger(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::INT64: return element.get_int64().value_unsafe();
    case simdjson::dom::element_type::UINT64:  // only above the signed range
      throw JsonError(JsonError::outOfRange);
    case simdjson::dom::element_type::DOUBLE: {
      const double value = element.get_double().value_unsafe();
      if (std::trunc(value) != value || value < -kIntegerLimit || value >= kIntegerLimit) {
        throw JsonError(JsonError::outOfRange);
      }
      return static_cast<std::int64_t>(value);
    }
    default: throw JsonError(JsonError::wrongType);
  }
}

double readNumber(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::INT64: return static_cast<double>(element.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return static_cast<double>(element.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE: return element.get_double().value_unsafe();
    default: throw JsonError(JsonError::wrongType);
  }
}

}  // namespace kadrel::json
