/*
 * Reads JSON in place with simdjson On-Demand: a parser kept for each thread and lent to one
 * document at a time, typed reads that turn any simdjson failure into a JsonError of a chosen
 * code, and skip(), which reads a value to its end so that unread parts are still checked. Because
 * On-Demand only starts reading in the constructor, errors later in the text surface in the reads
 * that reach them, and expectEnd must be called after the root to catch trailing text.
 */
#include "json/OnDemand.hpp"

#include <cmath>

#include "json/Reader.hpp"
#include "kadrel/Json.hpp"

namespace kadrel::json::onDemand {
namespace {

// 2^63: the first double past the signed 64-bit range.
constexpr double kIntegerLimit = 9223372036854775808.0;

// Buffers grown past this size are freed with their document rather than
// held for the thread's lifetime (a frame is at most 1 MiB).
constexpr std::size_t kRetainedCapacity = std::size_t{32} << 20;

// inUse marks the thread's parser as lent to a live Document; a second Document on the same thread
// then gets a parser of its own instead.
struct ReusableParser {
  simdjson::ondemand::parser parser;
  bool inUse = false;
};

ReusableParser& threadParser() {
  thread_local ReusableParser reusable;
  return reusable;
}

// Moves a simdjson result into a value, throwing JsonError with the given code on any error, so
// each caller decides what a failure means.
template <class T>
T get(simdjson::simdjson_result<T>&& result, JsonError::Code failure) {
  T value;
  if (std::move(result).get(value) != simdjson::SUCCESS) throw JsonError(failure);
  return value;
}

}  // namespace

void throwInvalid() { throw JsonError(JsonError::invalidJson); }

Document::Parser::Parser() {
  ReusableParser& reusable = threadParser();
  if (!reusable.inUse) {
    reusable.inUse = true;
    parser_ = &reusable.parser;
  } else {
    owned_ = std::make_unique<simdjson::ondemand::parser>();
    parser_ = owned_.get();
  }
}

Document::Parser::~Parser() {
  // An owned parser goes away with this object; only a borrowed one is handed back, and it is
  // swapped for a fresh one once its buffers pass 32 MiB.
  if (owned_) return;
  ReusableParser& reusable = threadParser();
  reusable.inUse = false;
  if (reusable.parser.capacity() > kRetainedCapacity) reusable.parser = simdjson::ondemand::parser();
}

Document::Document(simdjson::padded_string_view text) {
  simdjson::ondemand::document document;
  // Fails only on text that cannot even start as JSON or lacks padding; later errors are found by
  // the reads.
  if (parser_.get().iterate(text).get(document) != simdjson::SUCCESS) throwInvalid();
  document_ = Root(std::move(document));
}

Object Document::rootObject() { return get(document_.get_object(), JsonError::wrongType); }

void Document::expectEnd() {
  if (!document_.atEnd()) throwInvalid();
}

Object readObject(Value& value) { return get(value.get_object(), JsonError::wrongType); }

Array readArray(Value& value) { return get(value.get_array(), JsonError::wrongType); }

std::string_view readString(Value& value) { return get(value.get_string(), JsonError::wrongType); }

bool readBool(Value& value) { return get(value.get_bool(), JsonError::wrongType); }

// A literal such as 1e3 is a floating number, reads as 1000.0 and returns 1000; 1.5 throws
// outOfRange.
std::int64_t readInteger(Value& value) {
  const simdjson::ondemand::number number = get(value.get_number(), JsonError::wrongType);
  switch (number.get_number_type()) {
    case simdjson::ondemand::number_type::signed_integer: return number.get_int64();
    case simdjson::ondemand::number_type::unsigned_integer:  // only above the signed range
      throw JsonError(JsonError::outOfRange);
    case simdjson::ondemand::number_type::floating_point_number: {
      const double real = number.get_double();
      // Half-open because -2^63 fits int64 but +2^63 does not, so -9.223372036854775808e18 passes
      // while 9.223372036854775808e18 throws; the cast below is defined only after this check.
      if (std::trunc(real) != real || real < -kIntegerLimit || real >= kIntegerLimit) {
        throw JsonError(JsonError::outOfRange);
      }
      return static_cast<std::int64_t>(real);
    }
  }
  throw JsonError(JsonError::wrongType);
}

// An integer is converted with as_double, so values beyond 2^53 may lose precision.
double readNumber(Value& value) { return get(value.get_number(), JsonError::wrongType).as_double(); }

// A failure here is taken as invalidJson rather than wrongType, since any kind of value may be
// tested for null.
bool readNull(Value& value) { return get(value.is_null(), JsonError::invalidJson); }

std::optional<std::string_view> readOptionalString(Value& value) {
  if (readNull(value)) return std::nullopt;
  return readString(value);
}

void skip(Value& value) {
  switch (get(value.type(), JsonError::invalidJson)) {
    case simdjson::ondemand::json_type::object:
      // With no keys, every member's index equals the key count, so forEachMember skips each
      // member and recurses into it.
      forEachMember(readObject(value), std::array<std::string_view, 0>{}, [](std::size_t, Value&) {});
      return;
    case simdjson::ondemand::json_type::array:
      forEachElement(readArray(value), [](Value& element) { skip(element); });
      return;
    case simdjson::ondemand::json_type::string: readString(value); return;
    case simdjson::ondemand::json_type::number: readNumber(value); return;
    case simdjson::ondemand::json_type::boolean: readBool(value); return;
    case simdjson::ondemand::json_type::null:
      // type() judges by the value's first character; readNull checks the whole token, and a token
      // that only starts like null throws.
      if (!readNull(value)) throwInvalid();
      return;
  }
  throwInvalid();
}

std::size_t keyIndex(simdjson::ondemand::field& member, const std::string_view* keys, std::size_t count) {
  // A key without a backslash is its own unescaped text: the parser has
  // already checked its bytes (UTF-8, no control characters).
  const char* raw = member.key().raw();
  std::size_t length = 0;
  bool escaped = false;
  for (; raw[length] != '"'; ++length) {
    if (raw[length] == '\\') {
      escaped = true;
      break;
    }
  }
  std::string_view key(raw, length);
  if (escaped) key = get(member.unescaped_key(), JsonError::invalidJson);
  for (std::size_t i = 0; i < count; ++i) {
    if (sameKey(key, keys[i])) return i;
  }
  // Equal to count for an unlisted key, which forEachMember takes as a member to skip.
  return count;
}

}  // namespace kadrel::json::onDemand
