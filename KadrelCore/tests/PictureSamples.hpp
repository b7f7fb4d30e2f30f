#pragma once

// Picture files for the tests of the picture decoders and stores, and the
// two file helpers those tests share.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kadrel/Bitmap.hpp"
#include "platform/Image.hpp"

namespace kadrel::samples {

// A 3 × 2 grey JPEG and a 3 × 2 lossless WebP.
inline const std::string kJpeg3x2(
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
    "\x00\x10\x0b\x0c\x0e\x0c\x0a\x10\x0e\x0d\x0e\x12\x11\x10\x13\x18\x28\x1a\x18\x16\x16\x18\x31\x23"
    "\x25\x1d\x28\x3a\x33\x3d\x3c\x39\x33\x38\x37\x40\x48\x5c\x4e\x40\x44\x57\x45\x37\x38\x50\x6d\x51"
    "\x57\x5f\x62\x67\x68\x67\x3e\x4d\x71\x79\x70\x64\x78\x5c\x65\x67\x63\xff\xc0\x00\x0b\x08\x00\x02"
    "\x00\x03\x01\x01\x11\x00\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x06\xff\xc4\x00\x18\x10\x00\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x01\x02\x00\x12\x21\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x14\x8a\x2a\x30\x4f\xff\xd9",
    167);
inline const std::string kWebp3x2(
    "\x52\x49\x46\x46\x36\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x2a\x00\x00\x00\x2f\x02\x40\x00"
    "\x10\x2f\x20\x16\x4c\xae\x19\xe4\x2f\x9b\xc4\x50\x5c\x81\x42\x41\xda\x06\x2c\x96\xd0\xee\x24\xe8"
    "\x0f\x35\x6d\x1b\xb0\xa1\xce\xbf\x9c\x1a\xd1\xff\x98\x5e",
    62);

// A bitmap whose every byte differs from its neighbours.
inline Bitmap patterned(std::int64_t width, std::int64_t height) {
  Bitmap bitmap{width, height, {}};
  bitmap.pixels.resize(static_cast<std::size_t>(width * height * Bitmap::kBytesPerPixel));
  for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) bitmap.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bitmap;
}

inline std::string pngOf(std::int64_t width, std::int64_t height) {
  const Bitmap bitmap = patterned(width, height);
  return *image::encodePng(bitmap.width, bitmap.height, bitmap.pixels);
}

inline std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A PNG chunk: length, type, data and the CRC-32 of type and data.
inline std::string chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  std::uint32_t crc = 0xffffffff;
  for (const char byte : body) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(~crc);
}

// `png` with `extra` inserted right after its header chunk.
inline std::string withChunkAfterHeader(const std::string& png, const std::string& extra) {
  constexpr std::size_t kEndOfHeader = 8 + 25;  // signature, then IHDR with 13 data bytes
  return png.substr(0, kEndOfHeader) + extra + png.substr(kEndOfHeader);
}

// `png` announcing an animation of `frames` frames. With `defaultImageIsFrame`
// a frame control chunk ahead of the image data makes the picture itself the
// first frame; without it the picture is a default image outside the
// animation, whose frames would follow it.
inline std::string animated(const std::string& png, std::uint32_t frames = 2, bool defaultImageIsFrame = false) {
  std::string chunks = chunk("acTL", bigEndian(frames) + bigEndian(0));
  if (defaultImageIsFrame) {
    const std::string width = png.substr(16, 4);
    const std::string height = png.substr(20, 4);
    // Sequence 0, the picture's size at 0,0, a delay of 1/10 s, no disposal or blending.
    chunks += chunk("fcTL", bigEndian(0) + width + height + bigEndian(0) + bigEndian(0) +
                                std::string("\x00\x01\x00\x0a\x00\x00", 6));
  }
  return withChunkAfterHeader(png, chunks);
}

// A PNG signature and header announcing an 8-bit RGBA picture of this size,
// then a few bytes of image data: far too few for any such picture.
inline std::string pngAnnouncing(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

// Writes `bytes` to a new or replaced file at `path`.
inline void put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The permission bits of what is at `path`, never following a link.
inline mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

}  // namespace kadrel::samples
