/*
 * Turns a WallpaperRecord into tab-separated lines and back. Encoding writes the pixmap line
 * first, then one escaped display/file line for each map entry in key order. Decoding reads the
 * text line by line: a well-formed first pixmap line gives the id, and every other line is read as
 * an escaped display/file pair.
 */
#include "x11/WallpaperRecord.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace kadrel::desktop::x11 {
namespace {

constexpr std::string_view kPixmapKey = "pixmap";

void appendEscaped(std::string& out, std::string_view field) {
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

std::optional<std::string> unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // A backslash at the end of the field, or one followed by anything other than a backslash, t
    // or n, makes the whole field unreadable.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::string encodeWallpaperRecord(const WallpaperRecord& record) {
  std::string text = std::string(kPixmapKey) + "\t" + std::to_string(record.pixmap) + "\n";
  for (const auto& [display, file] : record.files) {
    appendEscaped(text, display);
    text += '\t';
    appendEscaped(text, file.string());
    text += '\n';
  }
  return text;
}

WallpaperRecord decodeWallpaperRecord(std::string_view text) {
  WallpaperRecord record;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t tab = line.find('\t');
    // Only lines with exactly one tab are read, since escaped fields never hold a raw tab; a
    // skipped line leaves `first` set, so the pixmap line may still follow it.
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) continue;
    const std::string_view key = line.substr(0, tab);
    const std::string_view value = line.substr(tab + 1);
    if (first && key == kPixmapKey) {
      std::uint32_t pixmap = 0;
      const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), pixmap);
      // from_chars must consume the whole value: "12x", or a number too big for 32 bits, leaves
      // pixmap at 0.
      if (error == std::errc() && rest == value.data() + value.size()) record.pixmap = pixmap;
    } else {
      auto display = unescaped(key);
      auto file = unescaped(value);
      // Lines with an empty name or path are dropped, and a repeated display keeps its last line.
      if (display && file && !display->empty() && !file->empty()) record.files[*display] = *file;
    }
    first = false;
  }
  return record;
}

}  // namespace kadrel::desktop::x11
