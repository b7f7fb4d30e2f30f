#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // A key never follows a key, so only a comma may come first.
    char* at = room(name.size() + 4);
    char* const start = at;
    if (needsComma_) *at++ = ',';
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '"';
    *at++ = ':';
    used_ += static_cast<std::size_t>(at - start);
    needsComma_ = true;
    afterKey_ = true;
  }

  // Room for `bytes` of output, so that a large document is not copied as
  // it grows.
  void reserve(std::size_t bytes) {
    if (bytes > out_.size()) out_.resize(bytes);
  }

  void string(std::string_view text);
  // A string value known to be plain ASCII with nothing to escape (a UUID's
  // canonical text): written as it is, with no check.
  void plainString(std::string_view text) {
    beforeValue();
    appendPlain(text);
  }
  void integer(std::int64_t value);
  void number(double value);
  void boolean(bool value);
  void null();

  std::string take() && {
    out_.resize(used_);
    used_ = 0;
    return std::move(out_);
  }
  std::string_view text() const& { return std::string_view(out_.data(), used_); }

 private:
  // The output is written straight into out_'s characters: out_ is kept at
  // its full size, used_ counts what is written, and each append is a bounds
  // check and a copy instead of a string call.
  char* room(std::size_t bytes) {
    if (out_.size() - used_ < bytes) grow(bytes);
    return out_.data() + used_;
  }
  void grow(std::size_t bytes);
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }

  void beforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (needsComma_) put(',');
    needsComma_ = true;
  }
  void open(char bracket) {
    beforeValue();
    put(bracket);
    needsComma_ = false;
  }
  void close(char bracket) {
    put(bracket);
    needsComma_ = true;
  }
  void appendQuoted(std::string_view text);
  void appendPlain(std::string_view text) {
    char* at = room(text.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    used_ += text.size() + 2;
  }

  std::string out_;
  std::size_t used_ = 0;
  // Whether the next member or element follows another in its container.
  bool needsComma_ = false;
  bool afterKey_ = false;
};

// Re-emits a JSON document indented by two spaces with the keys of every
// object sorted by their UTF-8 bytes (the form of files people may read, such
// as the host manifest). Throws JsonError(invalidJson) when `json` is not JSON.
std::string prettySorted(std::string_view json);

}  // namespace kadrel::json
