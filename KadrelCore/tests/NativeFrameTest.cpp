/*
 * Tests the native message frame, which is a four-byte little-endian payload length followed by
 * the payload. encode and length both refuse lengths outside 1 to NativeFrame::maximum with
 * oversized. length also refuses a header that is not exactly four bytes long with malformed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/NativeFrame.hpp"

namespace kadrel {
namespace {

// Returns the code that length threw. An accepted header records a failure and returns
// disconnected, a code no caller here expects, so its comparison fails too.
BrowserProtocolError::Code lengthError(std::vector<std::uint8_t> header) {
  try {
    NativeFrame::length(header);
  } catch (const BrowserProtocolError& error) {
    return error.value();
  }
  ADD_FAILURE() << "header accepted";
  return BrowserProtocolError::disconnected;
}

TEST(NativeFrame, EncodesALittleEndianLengthBeforeThePayload) {
  const auto frame = NativeFrame::encode(asBytes("{}"));
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{2, 0, 0, 0, '{', '}'}));
  const std::vector<std::uint8_t> largest(NativeFrame::maximum, 'x');
  const auto big = NativeFrame::encode(largest);
  EXPECT_EQ(NativeFrame::length(std::span(big).first(4)), NativeFrame::maximum);
}

TEST(NativeFrame, RefusesEmptyAndOverLongPayloads) {
  for (std::size_t size : {std::size_t{0}, NativeFrame::maximum + 1}) {
    const std::vector<std::uint8_t> payload(size, 'x');
    try {
      NativeFrame::encode(payload);
      ADD_FAILURE() << size;
    } catch (const BrowserProtocolError& error) {
      EXPECT_EQ(error.value(), BrowserProtocolError::oversized) << size;
    }
  }
}

TEST(NativeFrame, LengthChecksHeaderSizeAndBounds) {
  // Read little-endian, 00 00 10 00 is 0x00100000, or 1,048,576, and 01 02 00 00 is 0x0201; one
  // more than 1,048,576 is refused.
  EXPECT_EQ(NativeFrame::length(std::vector<std::uint8_t>{0x00, 0x00, 0x10, 0x00}), 1'048'576u);
  EXPECT_EQ(NativeFrame::length(std::vector<std::uint8_t>{0x01, 0x02, 0x00, 0x00}), 0x0201u);
  EXPECT_EQ(lengthError({0x01, 0x00, 0x10, 0x00}), BrowserProtocolError::oversized);
  EXPECT_EQ(lengthError({0x00, 0x00, 0x00, 0x00}), BrowserProtocolError::oversized);
  EXPECT_EQ(lengthError({0xff, 0xff, 0xff, 0xff}), BrowserProtocolError::oversized);
  EXPECT_EQ(lengthError({0x01, 0x00, 0x00}), BrowserProtocolError::malformed);
  EXPECT_EQ(lengthError({0x01, 0x00, 0x00, 0x00, 0x00}), BrowserProtocolError::malformed);
}

}  // namespace
}  // namespace kadrel
