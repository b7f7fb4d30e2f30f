/*
 * Tests the platform image code: straight and premultiplied alpha conversion, PNG encoding and
 * decoding, telling PNG, JPEG and WebP apart by their bytes with size and frame count, refusing
 * damaged or oversized input, and decoding a picture reduced toward a wanted size. PictureSamples
 * supplies the sample pictures and the PNG chunk helpers. Local helpers forge the size in a JPEG
 * header, build a large grey PNG cheaply and read the peak memory. The last test decodes in a
 * forked child and reads the result back through a pipe, so the memory it measures belongs to that
 * decode alone.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "PictureSamples.hpp"
#include "platform/Image.hpp"
#include "platform/PremultipliedAlpha.hpp"

namespace kadrel::image {
namespace {

// The first value caps width and height, the second the pixel count, as the "wider than" (4097)
// and "more pixels than" (4096 × 4097) cases below show.
constexpr Limits kRoomy{4096, 4096 * 4096};

TEST(Image, AlphaConversionsRoundToNearestAndSurviveTransparentAndOutOfRangePixels) {
  struct Case {
    std::uint8_t channel, alpha, premultiplied, straight;
  };
  const Case cases[] = {
      {200, 255, 200, 200},  // opaque: unchanged both ways
      {200, 128, 100, 255},  // 200 over 128 lies above what premultiplied colour holds
      {100, 128, 50, 199},   // 100 * 128 / 255 = 50.2; 100 * 255 / 128 = 199.2
      {1, 3, 0, 85},         // 1 * 3 / 255 = 0.01; 1 * 255 / 3 = 85
      {255, 1, 1, 255},      // 255 / 255 = 1, and no overflow
      {90, 0, 0, 0},         // transparent: no colour, and no division by zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image::premultiplied(c.channel, c.alpha), c.premultiplied) << int{c.channel} << "/" << int{c.alpha};
    EXPECT_EQ(image::straight(c.channel, c.alpha), c.straight) << int{c.channel} << "/" << int{c.alpha};
  }
  // A straight colour comes back from premultiplying within the rounding.
  for (unsigned alpha = 1; alpha <= 255; ++alpha) {
    for (unsigned channel = 0; channel <= 255; ++channel) {
      const auto a = static_cast<std::uint8_t>(alpha);
      const int back = image::straight(image::premultiplied(static_cast<std::uint8_t>(channel), a), a);
      // Premultiplying loses precision as alpha falls, so the allowed error is 128 / alpha + 1. At
      // alpha 1 that is 129: 127 premultiplies to 0 and comes back 0, while 128 premultiplies to 1
      // and comes back 255. At alpha 255 the allowed error is 1.
      ASSERT_LE(std::abs(back - static_cast<int>(channel)), static_cast<int>(128 / alpha) + 1)
          << channel << "/" << alpha;
    }
  }
}

// An opaque picture is written without its alpha channel (colour type 2,
// not 6: fewer bytes to compress) and still reads back with every pixel.
TEST(Image, PngRoundTripKeepsEveryPixel) {
  Bitmap opaque = samples::patterned(37, 5);
  // Every fourth byte, starting at index 3, is an alpha value; setting all of them to 0xFF makes
  // this copy fully opaque.
  for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 0xFF;
  const struct {
    Bitmap bitmap;
    char colourType;
  } cases[] = {{samples::patterned(37, 5), 6}, {opaque, 2}};
  for (const auto& [bitmap, colourType] : cases) {
    const std::optional<std::string> png = encodePng(bitmap.width, bitmap.height, bitmap.pixels);
    ASSERT_TRUE(png);
    EXPECT_EQ(formatOf(*png), Format::png);
    ASSERT_GT(png->size(), 25U);
    // Byte 25 comes after the 8-byte signature, the IHDR length and type (4 + 4), the width and
    // height (4 + 4) and the bit depth (1).
    EXPECT_EQ((*png)[25], colourType) << "the IHDR chunk's colour type";
    const std::optional<DecodedPng> decoded = decodePng(*png, kRoomy);
    ASSERT_TRUE(decoded);
    // Both cases must give back the same straight RGBA bytes, so leaving out the alpha channel for
    // the opaque picture loses nothing.
    EXPECT_EQ(decoded->image, (Raster{bitmap.width, bitmap.height, bitmap.pixels}));
    EXPECT_EQ(decoded->frameCount, 1U);
  }
}

TEST(Image, EncoderRefusesBitmapsWhosePixelsDoNotMatchTheirSize) {
  Bitmap shortOfOneByte = samples::patterned(2, 2);
  shortOfOneByte.pixels.pop_back();
  Bitmap oneByteOver = samples::patterned(2, 2);
  oneByteOver.pixels.push_back(0);
  // A 2 × 2 bitmap needs exactly 16 bytes, so 15 and 17 are refused, as are a zero width, a
  // negative height and an empty default bitmap.
  for (const Bitmap& bitmap : {shortOfOneByte, oneByteOver, Bitmap{0, 1, {}}, Bitmap{1, -1, {}}, Bitmap{}}) {
    EXPECT_FALSE(encodePng(bitmap.width, bitmap.height, bitmap.pixels))
        << bitmap.width << " x " << bitmap.height << ", " << bitmap.pixels.size();
  }
}

TEST(Image, InspectTellsTheFormatByContentAndCountsAnimationFrames) {
  struct Case {
    const char* name;
    std::string bytes;
    Description expected;
  };
  const Case cases[] = {
      {"png", samples::pngOf(3, 2), {Format::png, 3, 2, 1}},
      {"animation of its picture alone", samples::animated(samples::pngOf(3, 2), 1, true), {Format::png, 3, 2, 1}},
      {"one frame after a default picture", samples::animated(samples::pngOf(3, 2), 1, false), {Format::png, 3, 2, 2}},
      {"animation of three frames", samples::animated(samples::pngOf(3, 2), 3, true), {Format::png, 3, 2, 3}},
      {"animation announcing no frame", samples::animated(samples::pngOf(3, 2), 0, true), {Format::png, 3, 2, 2}},
      {"jpeg", samples::kJpeg3x2, {Format::jpeg, 3, 2, 1}},
      {"webp", samples::kWebp3x2, {Format::webp, 3, 2, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(inspect(c.bytes, kRoomy), c.expected) << c.name;

  const std::optional<DecodedPng> animated = decodePng(samples::animated(samples::pngOf(3, 2), 2, true), kRoomy);
  ASSERT_TRUE(animated);
  EXPECT_EQ(animated->frameCount, 2U);
  const std::optional<DecodedPng> single = decodePng(samples::animated(samples::pngOf(3, 2), 1, true), kRoomy);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->frameCount, 1U);
  // The single-frame animation decodes to the same pixels as samples::patterned(3, 2).
  const Bitmap pattern = samples::patterned(3, 2);
  EXPECT_EQ(single->image, (Raster{pattern.width, pattern.height, pattern.pixels}));
  EXPECT_FALSE(decodePng(samples::kJpeg3x2, kRoomy)) << "the PNG decoder reads PNG only";
}

// The 3 × 2 JPEG with a frame header announcing `width` × `height`: its
// data ends long before such a picture would.
std::string jpegAnnouncing(std::uint16_t width, std::uint16_t height) {
  std::string jpeg = samples::kJpeg3x2;
  // After the frame marker come a 2-byte length and a 1-byte precision, so the height sits at
  // offsets 5–6 and the width at 7–8, each big-endian.
  const std::size_t frame = jpeg.find("\xff\xc0");
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xff);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xff);
  return jpeg;
}

TEST(Image, RefusesBrokenAndOversizedPicturesWithoutThrowing) {
  // With the true size written back, the helper's output still inspects as before, so each refusal
  // below comes from the size it writes and not from the rewriting itself.
  ASSERT_EQ(inspect(jpegAnnouncing(3, 2), kRoomy), (Description{Format::jpeg, 3, 2, 1}));
  const std::string png = samples::pngOf(64, 64);
  std::string flippedImageData = png;
  // XOR with a nonzero constant makes sure the byte differs from what it was.
  flippedImageData[png.size() - 20] = static_cast<char>(flippedImageData[png.size() - 20] ^ 0x5a);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"text", "just some text, not a picture"},
      {"png signature only", png.substr(0, 8)},
      {"png cut in its image data", png.substr(0, png.size() / 2)},
      {"png with damaged image data", flippedImageData},
      {"jpeg cut short", samples::kJpeg3x2.substr(0, samples::kJpeg3x2.size() - 10)},
      {"jpeg whose data ends before the picture does", jpegAnnouncing(4000, 4000)},
      {"jpeg wider than the limit", jpegAnnouncing(4097, 2)},
      {"webp cut short", samples::kWebp3x2.substr(0, 40)},
      {"png wider than the limit", samples::pngAnnouncing(4097, 1)},
      {"png of more pixels than the limit", samples::pngAnnouncing(4096, 4096 + 1)},
      {"png announcing 2^31 - 1 square", samples::pngAnnouncing(0x7fffffff, 0x7fffffff)},
      {"png of zero width", samples::pngAnnouncing(0, 1)},
      {"unknown critical chunk", samples::withChunkAfterHeader(samples::pngOf(2, 2), samples::chunk("CRIT", "x"))},
  };
  // Both calls must return empty rather than throw, since an escaping exception would fail the
  // test.
  for (const Case& c : cases) {
    EXPECT_FALSE(inspect(c.bytes, kRoomy)) << c.name;
    EXPECT_FALSE(decodePng(c.bytes, kRoomy)) << c.name;
  }
}

// A picture whose 2 × 2 blocks are each one colour, but for the block at
// (1, 0): half transparent, half red, so its mean is red, half covered.
TEST(Image, AReducedDecodeAveragesBlocksAndStaysAtLeastAsLargeAsNeeded) {
  Bitmap blocks{4, 2, {}};
  const std::uint8_t red[4] = {255, 0, 0, 255}, clear[4] = {0, 0, 255, 0}, grey[4] = {100, 100, 100, 255};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Columns 0 and 1 are grey, column 2 is clear and column 3 is red, so each 2 × 2 block
      // covers two columns of both rows.
      const std::uint8_t* pixel = x < 2 ? grey : (x == 2 ? clear : red);
      blocks.pixels.insert(blocks.pixels.end(), pixel, pixel + 4);
    }
  }
  const std::string png = *encodePng(blocks.width, blocks.height, blocks.pixels);
  // Builds a size callback that ignores the Size it is passed and always asks for `wanted`.
  const auto asking = [](Size wanted) { return [wanted](Size) { return wanted; }; };

  const std::optional<ReducedPicture> halved = decodeReduced(png, kRoomy, asking({2, 1}));
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->original, (Size{4, 2}));
  // The second pixel shows that blocks are averaged weighted by alpha. The clear pixels add
  // nothing, so their blue vanishes and the red keeps 255, while the mean alpha (0 + 0 + 255 +
  // 255) / 4 = 127.5 rounds to 128.
  EXPECT_EQ(halved->image, (Raster{2, 1, {100, 100, 100, 255, 255, 0, 0, 128}}));
  // Not below what is needed: 3 × 1 keeps the picture whole.
  EXPECT_EQ(decodeReduced(png, kRoomy, asking({3, 1}))->image.width, 4);
  EXPECT_EQ(decodeReduced(png, kRoomy, asking({40, 20}))->image, (Raster{4, 2, blocks.pixels}));

  // A JPEG is scaled in eighths by its decoder.
  const std::optional<ReducedPicture> jpeg = decodeReduced(samples::kJpeg3x2, kRoomy, asking({1, 1}));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->original, (Size{3, 2}));
  EXPECT_EQ(jpeg->image.width, 1);
  EXPECT_EQ(jpeg->image.height, 1);

  for (const std::string& bad : {samples::kWebp3x2, png.substr(0, png.size() / 2), samples::pngAnnouncing(4097, 1),
                                 std::string("not a picture")}) {
    // The reduced decode refuses WebP, which inspect accepts above, as well as cut, oversized and
    // non-picture bytes.
    EXPECT_FALSE(decodeReduced(bad, kRoomy, asking({1, 1})));
  }
}

// An opaque grey 8-bit RGBA PNG of any size, compressed row by row, so that
// making it costs no more than one row.
std::string greyPng(std::uint32_t width, std::uint32_t height) {
  z_stream stream{};
  deflateInit(&stream, Z_BEST_SPEED);
  // Each PNG row is one filter-type byte followed by four bytes per pixel.
  std::string row(1 + std::size_t{width} * 4, '\x80');
  row[0] = 0;  // no filter
  std::string data;
  std::string buffer(1 << 16, '\0');
  // The loop runs height + 1 times. The extra pass feeds no input and asks for Z_FINISH, which
  // flushes what deflate still holds and ends the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // A completely filled output buffer may mean deflate has more to give, so output is drained
    // until a call leaves room to spare.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  // After width and height, the IHDR fields are bit depth 8, colour type 6 (RGBA) and zero
  // compression, filter and interlace methods, laid out as the PNG standard sets them.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         samples::chunk(
             "IHDR", samples::bigEndian(width) + samples::bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         samples::chunk("IDAT", data) + samples::chunk("IEND", "");
}

// Kilobytes of the largest resident size of this process so far.
long peakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // The high-water mark never goes down, so the difference of two readings shows only growth
  // beyond the earlier peak.
  return usage.ru_maxrss;
}

TEST(Image, AWallpaperFarLargerThanItsDisplayIsDecodedInLittleMemory) {
  const std::string png = greyPng(11'500, 6'000);
  // In a child, so the peak is this decode's alone.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // The PNG is built before the fork and `before` is read in the child, so the figure reported is
  // only the decode's growth.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = peakKilobytes();
    // The limits are raised to 16384 a side, because the 4096 of kRoomy would refuse an
    // 11500-pixel width.
    const std::optional<ReducedPicture> picture = decodeReduced(png, Limits{16'384, 16'384ULL * 16'384}, [](Size) {
      return Size{1920, 1080};
    });
    // Three longs cross the pipe: width, height and kilobytes gained, with a zero size when the
    // decode fails.
    const long report[3] = {picture ? static_cast<long>(picture->image.width) : 0L,
                            picture ? static_cast<long>(picture->image.height) : 0L, peakKilobytes() - before};
    [[maybe_unused]] const auto written = ::write(pipe[1], report, sizeof report);
    ::_exit(0);
  }
  ::close(pipe[1]);
  long report[3] = {};
  const auto read = ::read(pipe[0], report, sizeof report);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that died before writing leaves a short read, which is caught here before the values
  // are compared.
  ASSERT_EQ(read, static_cast<ssize_t>(sizeof report));
  // Reduced by 5, the largest whole factor that keeps 1920 × 1080.
  EXPECT_EQ(report[0], 2300);
  // A factor of 6 would give 11500 / 6 = 1916, short of 1920, while 11500 / 5 = 2300 and 6000 / 5
  // = 1200 both still reach the wanted size.
  EXPECT_EQ(report[1], 1200);
  // The result is 11 MB; the whole picture would be 276 MB.
  EXPECT_LT(report[2], 48 * 1024) << "kilobytes";
}

}  // namespace
}  // namespace kadrel::image
