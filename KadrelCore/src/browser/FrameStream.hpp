#pragma once

// Whole frames on a descriptor, for a relay that passes each frame on before
// it reads the next: the reading side keeps one buffer for every frame, the
// writing side sends header and payload without joining them. The frames are
// those of NativeFrame; the failures are those of LocalSocket::read and
// LocalSocket::write without a time limit. Neither class is shared between
// threads; each owns nothing but memory (the descriptor stays the caller's).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <simdjson.h>

#include "kadrel/NativeFrame.hpp"

namespace kadrel {

class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}

  // Blocks for the next frame and returns its payload, followed by
  // SIMDJSON_PADDING zero bytes so that the JSON parser reads it in place; the
  // view stays valid until the next call. Exactly one frame is taken from the
  // stream. The buffer grows to the largest frame seen and is never shrunk
  // or zero-filled, so a steady stream of frames allocates nothing.
  // Throws BrowserProtocolError: `malformed` or `oversized` for a bad header,
  // `oversized` for a frame longer than `maximum` (its payload is not read),
  // `disconnected` when the stream ends, even inside a frame, or a read fails.
  simdjson::padded_string_view next(std::size_t maximum = NativeFrame::maximum);

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;  // payload bytes the buffer holds, padding aside
};

class FrameWriter {
 public:
  // A socket is written so that a closed peer reports an error rather than
  // raising SIGPIPE; other descriptors rely on SIGPIPE being ignored.
  explicit FrameWriter(int fd);

  // Writes header and payload with one gathering write, continuing partial
  // writes. Throws BrowserProtocolError: `oversized` (nothing written) for an
  // empty or over-long payload, `disconnected` when a write fails or writes
  // nothing (part of the frame may have been sent).
  void write(std::span<const std::uint8_t> payload);

 private:
  int fd_;
  bool socket_;
};

}  // namespace kadrel
