#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kadrel::json {

// A streaming writer of compact JSON: no white space, keys in the order they
// are written. Numbers are written as the shortest text that reads back as the
// same 64-bit value; non-finite numbers and texts that are not valid UTF-8
// throw JsonError(notEncodable), so a document is either whole or not written.
class Writer {
 public:
  Writer() = default;

  // The structural calls are inline: a large document makes millions.
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view name);
  // A key known to be plain ASCII with nothing to escape (the keys of the
  // record codecs, checked when they are compiled): written as it is, with
  // no check.
  void plainKey(std::string_view name) {
    beforeValue();
    out_.push_back('"');
    out_.append(name);
    out_.append("\":", 2);
    afterKey_ = true;
  }

  // Room for `bytes` of output, so that a large document is not copied as
  // it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  void string(std::string_view text);
  void integer(std::int64_t value);
  void number(double value);
  void boolean(bool value);
  void null();

  std::string take() && { return std::move(out_); }
  const std::string& text() const& { return out_; }

 private:
  void beforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (needsComma_) out_.push_back(',');
    needsComma_ = true;
  }
  void open(char bracket) {
    beforeValue();
    out_.push_back(bracket);
    needsComma_ = false;
  }
  void close(char bracket) {
    out_.push_back(bracket);
    needsComma_ = true;
  }
  void appendQuoted(std::string_view text);

  std::string out_;
  // Whether the next member or element follows another in its container.
  bool needsComma_ = false;
  bool afterKey_ = false;
};

// Re-emits a JSON document indented by two spaces with the keys of every
// object sorted by their UTF-8 bytes (the form of files people may read, such
// as the host manifest). Throws JsonError(invalidJson) when `json` is not JSON.
std::string prettySorted(std::string_view json);

}  // namespace kadrel::json
