/*
 * Tests WallpaperFailure's three codes with their raw names and messages. It also tests a
 * WallpaperStore rooted in a temporary directory that imports a picture under a new file name,
 * resolves a saved reference back to its path and discards it. The cases check the file name and
 * permissions, how the extension is chosen, that a failed import leaves no folder behind, and that
 * a bad reference neither resolves nor deletes anything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "PictureSamples.hpp"
#include "kadrel/Uuid.hpp"
#include "kadrel/WallpaperStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel {
namespace {

using samples::modeOf;
using samples::put;
using testing::TemporaryDirectory;

// The case of the WallpaperFailure an operation throws; nothing when it
// throws nothing.
std::optional<WallpaperFailure::Code> failureOf(const std::function<void()>& operation) {
  // Only WallpaperFailure is caught; any other exception reaches the test framework and fails the
  // test.
  try {
    operation();
  } catch (const WallpaperFailure& failure) {
    return failure.value();
  }
  return std::nullopt;
}

TEST(WallpaperFailure, RawValuesAndMessages) {
  struct Case {
    WallpaperFailure::Code code;
    std::string_view rawValue;
    std::string_view message;
  };
  const Case cases[] = {
      {WallpaperFailure::invalidImage, "invalidImage",
       "This wallpaper could not be read as an image. Choose another image."},
      {WallpaperFailure::missingImage, "missingImage",
       "The saved wallpaper image is missing. Choose it again in Save scene."},
      {WallpaperFailure::invalidReference, "invalidReference",
       "The saved wallpaper reference is invalid. Choose it again in Save scene."},
  };
  for (const Case& c : cases) {
    const WallpaperFailure failure(c.code);
    EXPECT_EQ(failure.rawValue(), c.rawValue);
    EXPECT_EQ(failure.errorDescription(), c.message);
    EXPECT_EQ(std::string_view(failure.what()), c.message);
    EXPECT_EQ(WallpaperFailure::fromRawValue(c.rawValue), failure);
  }
  // Parsing is exact: a different case, surrounding spaces or an unknown name all give nothing.
  for (std::string_view other : {"", "InvalidImage", "invalidImage ", "unknown"}) {
    EXPECT_EQ(WallpaperFailure::fromRawValue(other), std::nullopt) << other;
  }
}

class WallpaperStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path source(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = temporary_ / name;
    put(path, bytes);
    return path;
  }

  // Declared before store_, so it is constructed first. The store's root is built from it, and
  // reordering the two would read temporary_ before it exists.
  TemporaryDirectory temporary_;
  // Const, so importing, looking up and discarding all work through a const store.
  const WallpaperStore store_{temporary_ / "Data"};
};

TEST_F(WallpaperStoreTest, ImportCopiesThePictureIntoAPrivateFolder) {
  ASSERT_EQ(store_.directory(), temporary_ / "Data" / "Wallpapers");
  const std::string png = samples::pngOf(4, 3);
  const WallpaperOptions options{2, true, {}};
  const SceneWallpaper wallpaper = store_.importImage(source("beach.png", png), "display-1", options);

  EXPECT_EQ(wallpaper.displayID, "display-1");
  EXPECT_EQ(wallpaper.options, options);
  // The file name is a canonical 36-character UUID followed by the chosen extension.
  EXPECT_TRUE(Uuid::isCanonical(wallpaper.filename.substr(0, 36)));
  EXPECT_EQ(wallpaper.filename.substr(36), ".png");
  const std::filesystem::path copy = store_.imageURL(wallpaper);
  EXPECT_EQ(copy, store_.directory() / wallpaper.filename);
  // The folder is open to its owner only (0700), and the copy is readable and writable by its
  // owner only (0600).
  EXPECT_EQ(modeOf(store_.directory()), 0700U);
  EXPECT_EQ(modeOf(copy), 0600U);
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), png);

  // Formats are told by content: a JPEG and a WebP import whatever their names.
  EXPECT_NO_THROW(store_.importImage(source("photo.png", samples::kJpeg3x2), "display-1", {}));
  EXPECT_NO_THROW(store_.importImage(source("picture", samples::kWebp3x2), "display-1", {}));

  store_.discard(wallpaper);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(failureOf([&] { store_.imageURL(wallpaper); }), WallpaperFailure::missingImage);
  store_.discard(wallpaper);  // nothing left to delete; no error
}

// The last extension is kept, lowercased, when it has 1 to 12 letters or digits. Otherwise,
// including when there is no extension or an empty one, .image is used. Non-ASCII letters count as
// letters and are lowercased too.
TEST_F(WallpaperStoreTest, ExtensionIsTheSourcesWhenShortAndAlphanumeric) {
  struct Case {
    std::string name;
    std::string extension;
  };
  const Case cases[] = {
      {"photo.JPG", ".jpg"},
      {"x.tar.gz", ".gz"},
      {"plain.heic", ".heic"},
      {"twelve.abcdefghijkl", ".abcdefghijkl"},
      {"thirteen.abcdefghijklm", ".image"},
      {"no-extension", ".image"},
      {"dash.we-bp", ".image"},
      {"under.we_bp", ".image"},
      {"trailing.", ".image"},
      {"accented.\u00c9T\u00c9", ".\u00e9t\u00e9"},
  };
  for (const Case& c : cases) {
    const SceneWallpaper wallpaper = store_.importImage(source(c.name, samples::kJpeg3x2), "d", {});
    EXPECT_EQ(wallpaper.filename.substr(36), c.extension) << c.name;
  }
}

// A missing source with an empty display gives missingImage, so the picture is checked before the
// display ID and options. A valid picture with an empty display, or with options holding 4 in
// their first field, fails as invalidReference.
TEST_F(WallpaperStoreTest, ImportChecksThePictureFirstAndLeavesNothingOnFailure) {
  const WallpaperOptions badOptions{4, {}, {}};
  struct Case {
    const char* name;
    std::filesystem::path source;
    std::string displayID;
    WallpaperOptions options;
    WallpaperFailure::Code failure;
  };
  const Case cases[] = {
      {"missing source, empty display", temporary_ / "gone.png", "", {}, WallpaperFailure::missingImage},
      {"empty path", "", "d", {}, WallpaperFailure::invalidImage},
      {"text named .png", source("notes.png", "these are notes"), "d", {}, WallpaperFailure::invalidImage},
      {"zero-size file", source("empty.png", ""), "d", {}, WallpaperFailure::invalidImage},
      {"folder", temporary_.path(), "d", {}, WallpaperFailure::invalidImage},
      // A path that cannot be looked at is not known to be missing.
      {"below a file", source("plain.png", "x") / "child.png", "d", {}, WallpaperFailure::invalidImage},
      {"truncated PNG",
       source("cut.png", samples::pngOf(20, 20).substr(0, 50)),
       "d",
       {},
       WallpaperFailure::invalidImage},
      {"empty display", source("fine.png", samples::pngOf(2, 2)), "", {}, WallpaperFailure::invalidReference},
      {"invalid options", source("fine.png", samples::pngOf(2, 2)), "d", badOptions,
       WallpaperFailure::invalidReference},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { store_.importImage(c.source, c.displayID, c.options); }), c.failure) << c.name;
  }
  // No failure, whichever check raised it, leaves the wallpapers folder created.
  EXPECT_FALSE(std::filesystem::exists(store_.directory()));
}

TEST_F(WallpaperStoreTest, InvalidReferencesAreRefusedAndNeverDeleteAnything) {
  std::filesystem::create_directories(store_.directory());
  put(temporary_ / "Data" / "precious.png", samples::pngOf(2, 2));
  put(store_.directory() / "a", "");
  // Names that are empty, are dot entries, or contain a slash or backslash are refused. Discarding
  // them deletes neither precious.png beside the folder nor the file a inside it.
  for (const std::string name : {"..", ".", "", "../precious.png", "a/b.png", "a\\b.png"}) {
    const SceneWallpaper wallpaper{"d", name, {}};
    EXPECT_EQ(failureOf([&] { store_.imageURL(wallpaper); }), WallpaperFailure::invalidReference) << name;
    store_.discard(wallpaper);
  }
  // An empty display ID also makes a reference invalid.
  EXPECT_EQ(failureOf([&] { store_.imageURL(SceneWallpaper{"", "x.png", {}}); }), WallpaperFailure::invalidReference);
  EXPECT_TRUE(std::filesystem::exists(temporary_ / "Data" / "precious.png"));
  EXPECT_TRUE(std::filesystem::exists(store_.directory() / "a"));

  put(store_.directory() / "broken.png", "no longer a picture");
  // A file that exists but is no longer a picture gives invalidImage, so imageURL checks the
  // file's content as well as its presence.
  EXPECT_EQ(failureOf([&] { store_.imageURL(SceneWallpaper{"d", "broken.png", {}}); }), WallpaperFailure::invalidImage);
}

}  // namespace
}  // namespace kadrel
