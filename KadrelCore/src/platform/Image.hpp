#pragma once

// Picture files, in place of the desktop platform's image I/O: PNG encoding
// (libpng) and decoding of PNG, JPEG (libjpeg-turbo) and, where libwebp is at
// hand, WebP. Decoders recognise a format by the bytes themselves, never by a
// file name, and refuse a picture whose announced size breaks the caller's
// limits before any pixel memory exists. Bad input never throws nor aborts:
// a picture that cannot be read is an absent result.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel::image {

enum class Format { png, jpeg, webp };

// Decoded pixels: `width` × `height`, rows from top to bottom without padding,
// each pixel four bytes red, green, blue and alpha (sRGB, alpha not
// premultiplied). The layers above convert it to their own picture type.
struct Raster {
  static constexpr std::int64_t kBytesPerPixel = 4;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const Raster&, const Raster&) = default;
};

// The largest picture a caller is ready to decode.
struct Limits {
  std::uint32_t maxSide = 0;    // for the width and the height each
  std::uint64_t maxPixels = 0;  // for width × height
};

// What a picture file holds: its format, the pixel size of its first image,
// and how many images it holds (1, except for an animation).
struct Description {
  Format format = Format::png;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::size_t frameCount = 0;

  friend bool operator==(const Description&, const Description&) = default;
};

// The first image of a PNG file and how many images the file holds: 1, or
// for an animated PNG (an "acTL" chunk ahead of the image data) the frames it
// announces, plus the default image when that is not the first frame (no
// "fcTL" ahead of the image data). An animation announcing no frame counts 2.
struct DecodedPng {
  Raster image;
  std::size_t frameCount = 0;
};

// The format whose signature `bytes` begin with.
std::optional<Format> formatOf(std::string_view bytes);

// Decodes the first image of a PNG file completely.
std::optional<DecodedPng> decodePng(std::string_view bytes, const Limits& limits);

// Decodes every row of the first image of a picture file of any known format
// without keeping the pixels, and describes it. Memory grows with the width
// (and for a progressive JPEG or a lossless WebP with the pixels actually
// decoded), never with the height a header merely announces.
std::optional<Description> inspect(std::string_view bytes, const Limits& limits);

// A picture's size in pixels.
struct Size {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

// A picture decoded no larger than its caller needs it.
struct ReducedPicture {
  Size original;  // the picture's own size
  Raster image;   // the picture, reduced
};

// Decodes the first image of a PNG or JPEG file, made smaller while decoding:
// `needed` gets the picture's own size and answers the size it will be shown
// at, and the result is the smallest size the decoder reaches cheaply (JPEG:
// eighths; PNG: whole divisions, each pixel the alpha-weighted mean of its
// block) that is still at least that large, or the picture's own size when
// it is smaller. Peak memory grows with the result and one row of the
// picture, not with the picture itself (except for an interlaced PNG, which
// is decoded whole first). Other formats and unreadable pictures are absent.
std::optional<ReducedPicture> decodeReduced(std::string_view bytes, const Limits& limits,
                                            const std::function<Size(Size original)>& needed);

// A standard PNG file holding one image of `width` × `height` pixels laid out
// as in Raster; nothing when `pixels` does not hold exactly that many pixels
// or the encoder fails.
std::optional<std::string> encodePng(std::int64_t width, std::int64_t height, std::span<const std::uint8_t> pixels);

}  // namespace kadrel::image
