#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel::json {

// A streaming writer of compact JSON: no white space, keys in the order they
// are written. Numbers are written as the shortest text that reads back as the
// same 64-bit value; non-finite numbers and texts that are not valid UTF-8
// throw JsonError(notEncodable), so a document is either whole or not written.
class Writer {
 public:
  Writer() = default;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  // A key known to be plain ASCII with nothing to escape (the keys of the
  // record codecs, checked when they are compiled): written as it is, with
  // no check.
  void plainKey(std::string_view name);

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
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void appendQuoted(std::string_view text);

  std::string out_;
  // One entry per open container: whether a member has been written yet.
  std::vector<bool> hasMembers_;
  bool afterKey_ = false;
};

// Re-emits a JSON document indented by two spaces with the keys of every
// object sorted by their UTF-8 bytes (the form of files people may read, such
// as the host manifest). Throws JsonError(invalidJson) when `json` is not JSON.
std::string prettySorted(std::string_view json);

}  // namespace kadrel::json
