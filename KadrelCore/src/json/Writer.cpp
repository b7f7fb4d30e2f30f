#include "json/Writer.hpp"

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kadrel/Json.hpp"

namespace kadrel::json {
namespace {

// Integral doubles at or above 2^53 are written in exponent form: a long run
// of digits would read back as an integer literal, which may not fit 64 bits.
constexpr double kLargestExactInteger = 9007199254740992.0;

// Below this, a whole number's digits are never longer than its exponent
// form ("9999" against "9.999e+03"), so both conversions agree.
constexpr double kShortIntegerLimit = 10000.0;

bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The length of the start of `text` that is ASCII with nothing to escape:
// eight bytes at a time while no byte of the eight needs care (the block test
// can flag a harmless byte), then one at a time. Most texts are all such
// bytes, and then the length is the whole text.
std::size_t plainLength(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  // A high bit where a byte of `x` may be zero or below `n` (n <= 128).
  const auto hasBelow = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighBits; };
  std::size_t length = 0;
  for (; length + 8 <= text.size(); length += 8) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + length, sizeof block);
    const std::uint64_t care = (block & kHighBits) | hasBelow(block, 0x20) | hasBelow(block ^ (kOnes * '"'), 1) |
                               hasBelow(block ^ (kOnes * '\\'), 1);
    if (care != 0) break;
  }
  for (; length < text.size(); ++length) {
    const auto c = static_cast<unsigned char>(text[length]);
    if (c >= 0x80 || needsEscape(c)) break;
  }
  return length;
}

bool isAscii(std::string_view text) {
  unsigned char bits = 0;
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// The escape sequence for a byte that needs one, in `buffer`.
std::string_view escaped(unsigned char c, std::array<char, 6>& buffer) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      buffer = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
      return std::string_view(buffer.data(), buffer.size());
    }
  }
}

}  // namespace

void Writer::grow(std::size_t bytes) { out_.resize(std::max({out_.size() * 2, used_ + bytes, std::size_t{256}})); }

void Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(name);
  put(':');
  afterKey_ = true;
}

void Writer::string(std::string_view text) {
  beforeValue();
  appendQuoted(text);
}

void Writer::appendQuoted(std::string_view text) {
  const std::size_t plain = plainLength(text);
  if (plain == text.size()) {
    appendPlain(text);
    return;
  }
  const std::string_view rest = text.substr(plain);
  // The plain start is ASCII, so checking the rest checks the whole text.
  if (!isAscii(rest) && !simdjson::validate_utf8(rest.data(), rest.size())) throw JsonError(JsonError::notEncodable);
  put('"');
  put(text.substr(0, plain));
  std::size_t start = 0;
  std::array<char, 6> buffer;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const auto c = static_cast<unsigned char>(rest[i]);
    if (!needsEscape(c)) continue;
    put(rest.substr(start, i - start));
    put(escaped(c, buffer));
    start = i + 1;
  }
  put(rest.substr(start));
  put('"');
}

void Writer::integer(std::int64_t value) {
  beforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void Writer::number(double value) {
  if (!std::isfinite(value)) throw JsonError(JsonError::notEncodable);
  beforeValue();
  if (value == 0 && std::signbit(value)) {
    put("-0.0");  // "-0" would read back as the integer 0
    return;
  }
  char buffer[32];
  // Most numbers in our records are whole points below ten thousand; their
  // shortest form is their digits (an exponent form is never shorter), which
  // the integer conversion writes several times faster.
  if (std::fabs(value) < kShortIntegerLimit && value == std::trunc(value)) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    return;
  }
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const bool plainDigits = std::none_of(buffer, result.ptr, [](char c) { return c == '.' || c == 'e'; });
  if (plainDigits && std::fabs(value) >= kLargestExactInteger) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  }
  put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void Writer::boolean(bool value) {
  beforeValue();
  put(value ? "true" : "false");
}

void Writer::null() {
  beforeValue();
  put("null");
}

namespace {

void writePretty(std::string& out, simdjson::dom::element element, int depth) {
  const auto newline = [&](int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (element.type()) {
    case simdjson::dom::element_type::OBJECT: {
      std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
      const simdjson::dom::object object = element.get_object().value_unsafe();
      for (auto field : object) members.emplace_back(field.key, field.value);
      std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      if (members.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out.push_back(',');
        newline(depth + 1);
        Writer key;
        key.string(members[i].first);
        out += std::move(key).take();
        out += " : ";
        writePretty(out, members[i].second, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      return;
    }
    case simdjson::dom::element_type::ARRAY: {
      const simdjson::dom::array array = element.get_array().value_unsafe();
      if (array.size() == 0) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (auto item : array) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        writePretty(out, item, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    default: {
      // Scalars keep the compact writer's spelling.
      Writer scalar;
      switch (element.type()) {
        case simdjson::dom::element_type::STRING: scalar.string(element.get_string().value_unsafe()); break;
        case simdjson::dom::element_type::INT64: scalar.integer(element.get_int64().value_unsafe()); break;
        case simdjson::dom::element_type::UINT64: out += std::to_string(element.get_uint64().value_unsafe()); return;
        case simdjson::dom::element_type::DOUBLE: scalar.number(element.get_double().value_unsafe()); break;
        case simdjson::dom::element_type::BOOL: scalar.boolean(element.get_bool().value_unsafe()); break;
        default: scalar.null(); break;
      }
      out += std::move(scalar).take();
    }
  }
}

}  // namespace

std::string prettySorted(std::string_view json) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS) {
    throw JsonError(JsonError::invalidJson);
  }
  std::string out;
  writePretty(out, root, 0);
  out.push_back('\n');
  return out;
}

}  // namespace kadrel::json
