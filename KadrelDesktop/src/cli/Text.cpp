/*
 * Text helpers for what the commands print. oneLine and printable clean up outside text, while
 * formatDate, formatFrame, counted and joined build fixed phrases. printable walks the text as
 * UTF-8 with ICU's U8_NEXT, escapes ill-formed bytes and control characters, and copies every
 * other code point's bytes unchanged.
 */
#include "cli/Text.hpp"

#include <unicode/utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace kadrel::cli {
namespace {

std::string number(double value) {
  char buffer[64];
  // Whole values below 1e15 print without decimals and all others with one. Example: 12 gives "12"
  // and 12.5 gives "12.5".
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
  }
  return buffer;
}

}  // namespace

std::string oneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return line;
}

std::string printable(std::string_view text) {
  const auto hex = [](std::string& out, const char* format, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves `i` past one sequence and sets `c` negative when it is ill-formed. Each byte
    // it consumed is then escaped; a lone 0xFF prints as "\xFF".
    U8_NEXT(bytes, i, text.size(), c);
    if (c < 0) {
      for (std::size_t k = start; k < i; ++k) hex(out, "\\x%02X", bytes[k]);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      hex(out, "\\x%02X", static_cast<unsigned>(c));
    } else if (c >= 0x80 && c <= 0x9F) {
      hex(out, "\\u%04X", static_cast<unsigned>(c));
    } else {
      // The original bytes are copied, so well-formed text comes out byte for byte as it went in.
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string formatDate(Date date) {
  const double unix = date.secondsSince1970();
  // time_t holds far more than any real date; the bound keeps gmtime's
  // year within int.
  if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return "unknown date";
  // floor sends instants before 1970 to the earlier second. Example: -0.5 becomes -1, which prints
  // as 1969-12-31 23:59:59 UTC.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(unix));
  std::tm parts{};
  if (::gmtime_r(&seconds, &parts) == nullptr) return "unknown date";
  char buffer[64];
  // strftime returns 0 when the result does not fit the buffer.
  if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "unknown date";
  return buffer;
}

std::string formatFrame(const Rect& frame) {
  return "(" + number(frame.x) + ", " + number(frame.y) + ") " + number(frame.width) + "\u00d7" + number(frame.height);
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  // Only exactly one takes the singular, so zero reads "0 windows".
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string joined(const std::vector<std::string>& items, std::string_view separator, std::string_view empty) {
  if (items.empty()) return std::string(empty);
  std::string text = items.front();
  for (std::size_t i = 1; i < items.size(); ++i) {
    text += separator;
    text += items[i];
  }
  return text;
}

}  // namespace kadrel::cli
