// Texts read from window properties and the wallpaper record's text form.
#include <gtest/gtest.h>

#include "x11/TextProperty.hpp"
#include "x11/WallpaperRecord.hpp"

namespace kadrel::desktop::x11 {
namespace {

// Each byte of 0x80 or more becomes two UTF-8 bytes: 0xE9 becomes C3 A9, and 0xA9 becomes C2 A9.
TEST(TextProperty, Latin1BecomesUtf8) { EXPECT_EQ(utf8FromLatin1("Caf\xE9 \xA9"), "Caf\xC3\xA9 \xC2\xA9"); }

TEST(WallpaperRecord, ReadsBackWhatItWritesWhateverTheNamesHold) {
  // Names and paths hold tabs, newlines and backslashes, the same characters the text form is
  // built from, and they must still come back unchanged.
  const WallpaperRecord record{4194305,
                               {{"DP-1", "/home/me/Library/Application Support/Kadrel/Wallpapers/A.png"},
                                {"odd\tname\\with\nbreaks", "/tmp/tab\there/new\nline/back\\slash.jpg"},
                                {"\xE6\x98\xBE\xE7\xA4\xBA", "/tmp/\xC3\xA9t\xC3\xA9.png"}}};
  EXPECT_EQ(decodeWallpaperRecord(encodeWallpaperRecord(record)), record);
}

TEST(WallpaperRecord, DamagedLinesAreSkipped) {
  // Only DP-1 and HDMI-1 are kept. The skipped lines have no tab, a backslash followed by q, an
  // empty path, three fields, or an empty name.
  const WallpaperRecord record = decodeWallpaperRecord(
      "pixmap\t12\nDP-1\t/a.png\nno tab here\nDP-2\t/b\\q.png\nDP-3\t\nA\tB\tC\n\tx\nHDMI-1\t/c.png");
  EXPECT_EQ(record, (WallpaperRecord{12, {{"DP-1", "/a.png"}, {"HDMI-1", "/c.png"}}}));
  // An unreadable pixmap number reads as 0, and the lines after it are still parsed.
  EXPECT_EQ(decodeWallpaperRecord("pixmap\tnot a number\nDP-1\t/a.png\n").pixmap, 0u);
  EXPECT_EQ(decodeWallpaperRecord(""), WallpaperRecord{});
}

}  // namespace
}  // namespace kadrel::desktop::x11
