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

// Where decoded rows go: the whole picture, or one row reused for every row
// when only the decoding itself matters.
class Canvas {
 public:
  explicit Canvas(bool keepPixels) : keep_(keepPixels) {}

  // Makes room for a picture of this size; false when memory runs out.
  bool allocate(std::uint32_t width, std::uint32_t height) noexcept {
    width_ = width;
    height_ = height;
    const std::size_t rowBytes = std::size_t{width} * kChannels;
    try {
      pixels_.resize(keep_ ? rowBytes * height : rowBytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::uint8_t* row(std::uint32_t y) noexcept {
    return pixels_.data() + (keep_ ? std::size_t{y} * width_ * kChannels : 0);
  }

  Raster take() && { return Raster{width_, height_, std::move(pixels_)}; }

 private:
  bool keep_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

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
  if (!canvas.allocate(width, height)) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, canvas.row(y), nullptr);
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

bool readJpeg(std::string_view bytes, const Limits& limits, Canvas& canvas, Description& result) {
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
    // The pixels are not kept, so CMYK needs no conversion.
    case JCS_CMYK:
    case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
    default: jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  jpeg_start_decompress(&info);
  if (info.output_components != static_cast<int>(kChannels) || info.output_width != info.image_width ||
      info.output_height != info.image_height || !canvas.allocate(info.output_width, info.output_height)) {
    jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = canvas.row(info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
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

std::optional<std::string> encodePng(std::int64_t width, std::int64_t height, std::span<const std::uint8_t> pixels) {
  if (width < 1 || height < 1 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX ||
      pixels.size() / kChannels / static_cast<std::uint64_t>(width) != static_cast<std::uint64_t>(height) ||
      pixels.size() % (kChannels * static_cast<std::uint64_t>(width)) != 0) {
    return std::nullopt;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The worst case fits, so one pass encodes.
  std::string encoded;
  try {
    encoded.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
  } catch (const std::exception&) {  // bad_alloc, or length_error beyond max_size
    return std::nullopt;
  }
  png_alloc_size_t size = encoded.size();
  if (png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr) == 0 ||
      size > encoded.size()) {
    png_image_free(&image);
    return std::nullopt;
  }
  encoded.resize(size);
  return encoded;
}

}  // namespace kadrel::image
