#include "platform/Image.hpp"

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <cstdio>
#if defined(KADREL_HAVE_WEBP)
#include <webp/decode.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// libpng and libjpeg report errors by jumping back to a setjmp. The functions
// that call into them (readPng, readJpeg) hold only plain C data, so the jump
// never skips a destructor; the C++ objects they fill live in their callers.

namespace kadrel::image {
namespace {

constexpr std::size_t kChannels = Raster::kBytesPerPixel;
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kJpegSignature("\xff\xd8\xff", 3);

// A progressive JPEG may hold any number of scans, and each costs a pass over
// the whole picture; real files have about ten.
constexpr int kMaximumJpegScans = 100;
// Beyond this a progressive JPEG's coefficient buffers are refused.
constexpr long kMaximumJpegMemory = 1L << 30;

bool fits(std::uint64_t width, std::uint64_t height, const Limits& limits) {
  return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
         width * height <= limits.maxPixels;
}

// Where decoded rows go: the whole picture, one row reused for every row
// when only the decoding itself matters, or a picture reduced by a whole
// factor as the rows arrive. A decoder writes each row into row(y) and then
// calls rowDone(y).
class Canvas {
 public:
  explicit Canvas(bool keepPixels, std::uint32_t factor = 1) : keep_(keepPixels), factor_(factor) {}

  // Makes room for a picture of this size; `whole` keeps every row until
  // take() even when reducing (rows that arrive in several passes). False
  // when memory runs out.
  bool allocate(std::uint32_t width, std::uint32_t height, bool whole = false) noexcept {
    width_ = width;
    height_ = height;
    whole_ = whole || factor_ == 1;
    const std::size_t rowBytes = std::size_t{width} * kChannels;
    try {
      pixels_.resize(keep_ && whole_ ? rowBytes * height : rowBytes);
      if (keep_ && factor_ > 1) {
        reduced_.resize(std::size_t{reducedWidth()} * reducedHeight() * kChannels);
        sums_.assign(std::size_t{reducedWidth()} * kChannels, 0);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::uint8_t* row(std::uint32_t y) noexcept {
    return pixels_.data() + (keep_ && whole_ ? std::size_t{y} * width_ * kChannels : 0);
  }

  void rowDone(std::uint32_t y) noexcept {
    if (keep_ && factor_ > 1 && !whole_) fold(row(y), y);
  }

  Raster take() && {
    if (factor_ == 1) return Raster{width_, height_, std::move(pixels_)};
    if (whole_) {
      for (std::uint32_t y = 0; y < height_; ++y) fold(pixels_.data() + std::size_t{y} * width_ * kChannels, y);
    }
    return Raster{reducedWidth(), reducedHeight(), std::move(reduced_)};
  }

 private:
  std::uint32_t reducedWidth() const { return (width_ + factor_ - 1) / factor_; }
  std::uint32_t reducedHeight() const { return (height_ + factor_ - 1) / factor_; }

  // Adds row `y` to its block row, and writes the block row out once its
  // last row is in. Colours are weighted by alpha, so transparent pixels
  // lend a block no colour.
  void fold(const std::uint8_t* pixels, std::uint32_t y) noexcept {
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint8_t* pixel = pixels + std::size_t{x} * kChannels;
      std::uint64_t* sum = sums_.data() + std::size_t{x / factor_} * kChannels;
      for (std::size_t c = 0; c < 3; ++c) sum[c] += std::uint64_t{pixel[c]} * pixel[3];
      sum[3] += pixel[3];
    }
    if ((y + 1) % factor_ != 0 && y + 1 != height_) return;
    const std::uint64_t rows = y % factor_ + 1;
    std::uint8_t* out = reduced_.data() + std::size_t{y / factor_} * reducedWidth() * kChannels;
    for (std::uint32_t x = 0; x < reducedWidth(); ++x) {
      std::uint64_t* sum = sums_.data() + std::size_t{x} * kChannels;
      const std::uint64_t count = rows * (std::min(width_, (x + 1) * factor_) - x * factor_);
      for (std::size_t c = 0; c < 3; ++c) {
        *out++ = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : (sum[c] + sum[3] / 2) / sum[3]);
      }
      *out++ = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
      std::fill(sum, sum + kChannels, 0);
    }
  }

  bool keep_;
  std::uint32_t factor_;
  bool whole_ = true;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> reduced_;
  std::vector<std::uint64_t> sums_;
};

// What a reducing decode asks for: the size the caller needs, from the
// picture's own size.
using Needed = std::function<Size(Size original)>;

// The largest whole factor that keeps `original` at least `needed` in both
// directions.
std::uint32_t reductionFactor(Size original, Size needed) {
  if (needed.width < 1 || needed.height < 1) return 1;
  return static_cast<std::uint32_t>(
      std::max<std::int64_t>(1, std::min(original.width / needed.width, original.height / needed.height)));
}

// ---- PNG ----------------------------------------------------------------

struct PngState {
  std::jmp_buf jump;
  const png_byte* data;
  std::size_t size;
  std::size_t offset;
  bool animated;
  std::uint32_t announcedFrames;
  bool defaultImageIsFrame;  // a frame control chunk comes ahead of the image data
};

[[noreturn]] void pngFail(png_structp png, png_const_charp) {
  std::longjmp(static_cast<PngState*>(png_get_error_ptr(png))->jump, 1);
}

void pngIgnoreWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, std::size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (length > state->size - state->offset) png_error(png, "truncated");
  std::memcpy(out, state->data + state->offset, length);
  state->offset += length;
}

// Sees the chunks libpng does not know. Only those ahead of the image data
// reach it, which is where an animation control chunk counts.
int pngUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
  auto* state = static_cast<PngState*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "acTL", 4) == 0 && chunk->size >= 4) {
    state->animated = true;
    state->announcedFrames = png_get_uint_32(chunk->data);
  } else if (std::memcmp(chunk->name, "fcTL", 4) == 0) {
    state->defaultImageIsFrame = true;
  }
  // Ancillary chunks are dropped; an unknown critical one stays an error.
  const bool ancillary = (chunk->name[0] & 0x20) != 0;
  return ancillary ? 1 : 0;
}

// How many images a PNG file holds. An animation holds the frames its "acTL"
// announces, plus the default image when no "fcTL" ahead of the image data
// makes that image the first frame: animation-aware viewers never show such a
// default image, so it is a picture of its own. An animation announcing no
// frame is malformed, and counts as more than one picture rather than a guess.
std::size_t pngImageCount(const PngState& state) {
  if (!state.animated) return 1;
  if (state.announcedFrames == 0) return 2;
  return std::size_t{state.announcedFrames} + (state.defaultImageIsFrame ? 0 : 1);
}

bool readPng(std::string_view bytes, const Limits& limits, Canvas& canvas, Description& result) {
  PngState state{};
  state.data = reinterpret_cast<const png_byte*>(bytes.data());
  state.size = bytes.size();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngIgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(state.jump) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, pngRead);
  png_set_read_user_chunk_fn(png, &state, pngUnknownChunk);
  // libpng refuses a larger header itself, before allocating anything.
  png_set_user_limits(png, limits.maxSide, limits.maxSide);
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
  // Lets a fuzzer reach past the checksums.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  if (!fits(width, height, limits)) png_error(png, "picture too large");

  // Everything becomes 8-bit RGBA.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * kChannels) png_error(png, "unexpected row size");
  if (!canvas.allocate(width, height, passes > 1)) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, canvas.row(y), nullptr);
      if (pass + 1 == passes) canvas.rowDone(y);
    }
  }

  result.format = Format::png;
  result.width = width;
  result.height = height;
  result.frameCount = pngImageCount(state);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- JPEG ---------------------------------------------------------------

struct JpegState {
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(static_cast<JpegState*>(info->client_data)->jump, 1); }

// libjpeg makes up the rows of a picture whose data ends early (at the end
// of the file or at a marker), at a cost that grows with the announced size;
// such a file is taken for the broken file it is. Other warnings (stray bytes
// between markers) are common in real files.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)) jpegFail(info);
}

void jpegIgnoreOutput(j_common_ptr) {}

void jpegProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaximumJpegScans) {
    jpegFail(info);
  }
}

// Reads a JPEG file's pixels into `canvas`, scaled by `eighths` / 8 while
// decoding (8: its own size) or, with `needed`, by the fewest eighths that
// keep it at least that large.
bool readJpeg(std::string_view bytes, const Limits& limits, Canvas& canvas, Description& result,
              const Needed* needed = nullptr) {
  JpegState state{};
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = jpegFail;
  state.errors.emit_message = jpegMessage;
  state.errors.output_message = jpegIgnoreOutput;
  state.progress.progress_monitor = jpegProgress;
  info.client_data = &state;
  if (setjmp(state.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &state.progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  if (!fits(info.image_width, info.image_height, limits)) jpegFail(reinterpret_cast<j_common_ptr>(&info));
  info.mem->max_memory_to_use = kMaximumJpegMemory;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: info.out_color_space = JCS_EXT_RGBA; break;
    // Only inspected pixels are not kept, so CMYK needs no conversion there.
    case JCS_CMYK:
    case JCS_YCCK:
      if (needed != nullptr) jpegFail(reinterpret_cast<j_common_ptr>(&info));
      info.out_color_space = JCS_CMYK;
      break;
    default: jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  info.scale_denom = 8;
  info.scale_num = 8;
  if (needed != nullptr) {
    const Size wanted = (*needed)(Size{info.image_width, info.image_height});
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
      info.scale_num = eighths;
      jpeg_calc_output_dimensions(&info);
      if (info.output_width >= wanted.width && info.output_height >= wanted.height) break;
      info.scale_num = 8;
    }
  }
  jpeg_start_decompress(&info);
  if (info.output_components != static_cast<int>(kChannels) ||
      (info.scale_num == 8 && (info.output_width != info.image_width || info.output_height != info.image_height)) ||
      !canvas.allocate(info.output_width, info.output_height)) {
    jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = canvas.row(info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
    canvas.rowDone(info.output_scanline - 1);
  }

  result.format = Format::jpeg;
  result.width = info.image_width;
  result.height = info.image_height;
  result.frameCount = 1;
  jpeg_destroy_decompress(&info);
  return true;
}

// ---- WebP ---------------------------------------------------------------

bool isWebp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

#if defined(KADREL_HAVE_WEBP)
// WebP pixels are never kept, and libwebp writes whole pictures only, so the
// picture is decoded into a one-pixel rescaled output: every row of the
// bitstream is still decoded, but memory grows with the data actually there
// rather than with the size a header announces.
bool readWebp(std::string_view bytes, const Limits& limits, Description& result) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return false;
  // Animations need the demuxer, which is not linked; they are refused.
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK || config.input.has_animation != 0 ||
      config.input.width < 1 || config.input.height < 1 ||
      !fits(static_cast<std::uint64_t>(config.input.width), static_cast<std::uint64_t>(config.input.height), limits)) {
    return false;
  }
  config.options.use_scaling = 1;
  config.options.scaled_width = 1;
  config.options.scaled_height = 1;
  config.output.colorspace = MODE_RGBA;
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return false;
  result = {Format::webp, config.input.width, config.input.height, 1};
  return true;
}
#endif

}  // namespace

std::optional<Format> formatOf(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return Format::png;
  if (bytes.starts_with(kJpegSignature)) return Format::jpeg;
  if (isWebp(bytes)) return Format::webp;
  return std::nullopt;
}

std::optional<DecodedPng> decodePng(std::string_view bytes, const Limits& limits) {
  if (formatOf(bytes) != Format::png) return std::nullopt;
  Canvas canvas(true);
  Description description;
  if (!readPng(bytes, limits, canvas, description)) return std::nullopt;
  return DecodedPng{std::move(canvas).take(), description.frameCount};
}

std::optional<Description> inspect(std::string_view bytes, const Limits& limits) {
  const std::optional<Format> format = formatOf(bytes);
  if (!format) return std::nullopt;
  Canvas scratch(false);
  Description description;
  bool read = false;
  switch (*format) {
    case Format::png: read = readPng(bytes, limits, scratch, description); break;
    case Format::jpeg: read = readJpeg(bytes, limits, scratch, description); break;
    case Format::webp:
#if defined(KADREL_HAVE_WEBP)
      read = readWebp(bytes, limits, description);
#endif
      break;
  }
  if (!read) return std::nullopt;
  return description;
}

std::optional<ReducedPicture> decodeReduced(std::string_view bytes, const Limits& limits, const Needed& needed) {
  const std::optional<Format> format = formatOf(bytes);
  Description description;
  if (format == Format::png) {
    // The size comes from the header, ahead of any pixel.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    const auto big = [&](std::size_t at) {
      return std::int64_t{static_cast<unsigned char>(bytes[at])} << 24 |
             std::int64_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
             std::int64_t{static_cast<unsigned char>(bytes[at + 2])} << 8 | static_cast<unsigned char>(bytes[at + 3]);
    };
    const Size original{big(16), big(20)};
    Canvas canvas(true, reductionFactor(original, needed(original)));
    if (!readPng(bytes, limits, canvas, description)) return std::nullopt;
    return ReducedPicture{original, std::move(canvas).take()};
  }
  if (format == Format::jpeg) {
    Canvas canvas(true);
    if (!readJpeg(bytes, limits, canvas, description, &needed)) return std::nullopt;
    return ReducedPicture{Size{description.width, description.height}, std::move(canvas).take()};
  }
  return std::nullopt;
}

std::optional<std::string> encodePng(std::int64_t width, std::int64_t height, std::span<const std::uint8_t> pixels) {
  if (width < 1 || height < 1 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX ||
      pixels.size() / kChannels / static_cast<std::uint64_t>(width) != static_cast<std::uint64_t>(height) ||
      pixels.size() % (kChannels * static_cast<std::uint64_t>(width)) != 0) {
    return std::nullopt;
  }
  // An opaque picture (a window's, mostly) is written without its alpha
  // channel: a quarter fewer bytes to compress, and it reads back the same.
  bool opaque = true;
  for (std::size_t i = 3; i < pixels.size() && opaque; i += kChannels) opaque = pixels[i] == 0xFF;
  std::vector<std::uint8_t> colours;
  if (opaque) {
    try {
      colours.resize(pixels.size() / kChannels * 3);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    for (std::size_t in = 0, out = 0; in < pixels.size(); in += kChannels, out += 3) {
      colours[out] = pixels[in];
      colours[out + 1] = pixels[in + 1];
      colours[out + 2] = pixels[in + 2];
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // Speed over size: pictures are written while the user waits, and read
  // rarely.
  image.flags = PNG_IMAGE_FLAG_FAST;
  // The worst case fits, so one pass encodes.
  std::string encoded;
  try {
    encoded.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
  } catch (const std::exception&) {  // bad_alloc, or length_error beyond max_size
    return std::nullopt;
  }
  png_alloc_size_t size = encoded.size();
  if (png_image_write_to_memory(&image, encoded.data(), &size, 0, opaque ? colours.data() : pixels.data(), 0,
                                nullptr) == 0 ||
      size > encoded.size()) {
    png_image_free(&image);
    return std::nullopt;
  }
  encoded.resize(size);
  return encoded;
}

}  // namespace kadrel::image
