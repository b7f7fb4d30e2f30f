/*
 * Tests WindowSnapshotStore against a temporary directory. Saving writes a private PNG into a
 * WindowSnapshots folder that reads back unchanged. Bad sizes are refused before any folder is
 * made, and folder errors come up with the filesystem's own codes. image() reports every doubtful
 * file as corrupt and never reads through a link swapped in during the read. discardUnreferenced
 * deletes only pictures that no readable scene names. Each test builds its own store and folder,
 * so no state is shared between tests, and errorOf turns a thrown std::system_error into a code
 * the expectations can compare.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "PictureSamples.hpp"
#include "kadrel/Display.hpp"
#include "kadrel/FileError.hpp"
#include "kadrel/Scene.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/Uuid.hpp"
#include "kadrel/WindowSnapshotStore.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel {
namespace {

using samples::modeOf;
using samples::patterned;
using samples::put;
using testing::TemporaryDirectory;

// The error code an operation throws as std::system_error (filesystem
// errors included); an empty code when it throws nothing.
std::error_code errorOf(const std::function<void()>& operation) {
  // The operation runs once. Only std::system_error and its subclasses,
  // std::filesystem::filesystem_error among them, are caught; anything else escapes and fails the
  // test.
  try {
    operation();
  } catch (const std::system_error& error) {
    return error.code();
  }
  // An empty code matches no FileError or errc value, so a call that throws nothing fails the
  // expectation that it should have thrown.
  return {};
}

TEST(WindowSnapshotStore, SavesAPrivatePngThatReadsBack) {
  TemporaryDirectory temporary;
  const std::filesystem::path base = temporary / "Data";
  std::filesystem::create_directory(base);
  ::chmod(base.c_str(), 0755);
  const WindowSnapshotStore store(base);
  ASSERT_EQ(store.directory(), base / "WindowSnapshots");

  const Bitmap picture = patterned(512, 512);
  const WindowSnapshot snapshot = store.save(picture);
  EXPECT_TRUE(snapshot.valid());
  // 40 is the 36 characters of the UUID plus ".png".
  EXPECT_EQ(snapshot.filename.size(), 40U);
  // Parsing the first 36 characters and printing them again matches only if the stored name is
  // already in the form Uuid::text() writes; the message records that this form is upper case.
  EXPECT_EQ(Uuid::parse(snapshot.filename.substr(0, 36))->text() + ".png", snapshot.filename) << "upper case";
  EXPECT_EQ(snapshot.width, 512);
  EXPECT_EQ(snapshot.height, 512);
  EXPECT_EQ(modeOf(base), 0700U) << "tightened although it existed";
  EXPECT_EQ(modeOf(store.directory()), 0700U);
  EXPECT_EQ(modeOf(store.directory() / snapshot.filename), 0600U);
  EXPECT_EQ(store.image(snapshot), picture);
  // The same picture saved twice gets two names, so one save never replaces another.
  EXPECT_NE(store.save(picture).filename, snapshot.filename);

  // Many at once, one folder sync for all: the same files, and no temporary
  // file stays behind.
  const WindowSnapshot unsynced = store.saveUnsynced(picture);
  // A single directory sync after the unsynced save is enough for the file to read back with its
  // private mode.
  store.syncDirectory();
  EXPECT_EQ(modeOf(store.directory() / unsynced.filename), 0600U);
  EXPECT_EQ(store.image(unsynced), picture);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(store.directory())) {
    names.insert(entry.path().filename().string());
  }
  // Three names: the two synced saves and the unsynced one. A leftover temporary file would make
  // four.
  EXPECT_EQ(names.size(), 3U);
  EXPECT_TRUE(names.contains(unsynced.filename));
}

TEST(WindowSnapshotStore, RefusesOddSizesBeforeTouchingTheDisk) {
  TemporaryDirectory temporary;
  const WindowSnapshotStore store(temporary / "Data");
  Bitmap missingPixels = patterned(4, 4);
  // Shrinking the pixel buffer keeps a size that is in range but leaves data that no longer
  // matches it.
  missingPixels.pixels.resize(8);
  for (const bool synced : {true, false}) {
    const auto save = [&](const Bitmap& picture) { synced ? store.save(picture) : store.saveUnsynced(picture); };
    // Width or height over 512, a zero height and a negative width all count as an invalid record,
    // for both the synced and the unsynced save.
    for (const Bitmap& picture : {patterned(513, 1), patterned(1, 513), Bitmap{1, 0, {}}, Bitmap{-1, 1, {}}}) {
      EXPECT_EQ(errorOf([&] { save(picture); }), FileError::fileWriteInvalidFileName)
          << picture.width << " x " << picture.height;
    }
    // A size within limits with too few pixels gets a different code than an out-of-range size.
    EXPECT_EQ(errorOf([&] { save(missingPixels); }), FileError::fileWriteUnknown);
  }
  // The store was built on a path that was never created; it still does not exist, so every
  // refusal happened before any folder was made.
  EXPECT_FALSE(std::filesystem::exists(temporary / "Data"));
}

TEST(WindowSnapshotStore, FolderErrorsPassUpUnchanged) {
  TemporaryDirectory temporary;
  // A regular file at the base path makes creating the snapshot folder fail with ENOTDIR, which
  // each call passes up as is.
  put(temporary / "Data", "a file where the folder should be");
  const WindowSnapshotStore store(temporary / "Data");
  EXPECT_EQ(errorOf([&] { store.save(patterned(1, 1)); }), std::errc::not_a_directory);
  EXPECT_EQ(errorOf([&] { store.saveUnsynced(patterned(1, 1)); }), std::errc::not_a_directory);
  EXPECT_EQ(errorOf([&] { store.syncDirectory(); }), std::errc::not_a_directory);
}

TEST(WindowSnapshotStore, EveryDoubtfulPictureIsCorrupt) {
  TemporaryDirectory temporary;
  // The store sits directly in the temporary folder, so "../elsewhere.png" seen from its snapshot
  // folder names the valid PNG written below.
  const WindowSnapshotStore store(temporary.path());
  const WindowSnapshot saved = store.save(patterned(8, 6));
  const std::filesystem::path file = store.directory() / saved.filename;
  // A valid PNG of the saved size, so each case below differs from an acceptable file in one
  // respect only.
  const std::string validPng = samples::pngOf(8, 6);
  put(temporary / "elsewhere.png", validPng);

  struct Case {
    const char* name;
    std::function<void()> prepare;
    WindowSnapshot snapshot;
  };
  // The record says 6 wide while the file is 8 wide.
  WindowSnapshot wrongSize = saved;
  wrongSize.width = 6;
  WindowSnapshot climbsOut = saved;
  climbsOut.filename = "../elsewhere.png";
  WindowSnapshot tooWide = saved;
  // 513 is over the 512 limit, so the record itself is invalid even though the file is fine.
  tooWide.width = 513;
  // The bytes are copied into each closure; only the path is captured by reference, and it
  // outlives the cases.
  const auto replaceWith = [&](std::string bytes) {
    return [&file, bytes] {
      std::filesystem::remove(file);
      put(file, bytes);
    };
  };
  const auto nothing = [] {};
  const Case cases[] = {
      {"record of a size other than the file's", nothing, wrongSize},
      {"record naming a path that climbs out", nothing, climbsOut},
      {"invalid record", nothing, tooWide},
      {"link to a valid PNG",
       [&] {
         std::filesystem::remove(file);
         // The link points at a valid PNG of the right size, so the refusal can only come from the
         // file being a link.
         std::filesystem::create_symlink(temporary / "elsewhere.png", file);
       },
       saved},
      {"folder",
       [&] {
         std::filesystem::remove(file);
         // A folder in the file's place must also read as corrupt.
         std::filesystem::create_directory(file);
       },
       saved},
      {"4,000,001 bytes", replaceWith(validPng + std::string(4'000'001 - validPng.size(), '\0')), saved},
      {"animated PNG", replaceWith(samples::animated(validPng, 2, true)), saved},
      {"one frame after a default picture", replaceWith(samples::animated(validPng, 1, false)), saved},
      {"JPEG", replaceWith(samples::kJpeg3x2), saved},
      {"truncated PNG", replaceWith(validPng.substr(0, validPng.size() - 20)), saved},
      {"empty file", replaceWith(""), saved},
  };
  // Each case starts from a fresh valid PNG at the path before prepare alters it; remove_all also
  // clears the folder that one case leaves behind.
  for (const Case& c : cases) {
    std::filesystem::remove_all(file);
    put(file, validPng);
    c.prepare();
    EXPECT_EQ(errorOf([&] { store.image(c.snapshot); }), FileError::fileReadCorruptFile) << c.name;
  }
  std::filesystem::remove_all(file);
  // Exactly 4,000,000 bytes is the largest accepted file; the 4,000,001-byte case above is
  // corrupt.
  put(file, validPng + std::string(4'000'000 - validPng.size(), '\0'));
  EXPECT_EQ(store.image(saved), patterned(8, 6)) << "4,000,000 bytes are allowed; bytes after the end are not read";

  std::filesystem::remove(file);
  // An animation with one frame that is also the default picture is accepted, unlike the two-frame
  // case and the one-frame-after-default case above.
  put(file, samples::animated(validPng, 1, true));
  EXPECT_EQ(store.image(saved), patterned(8, 6)) << "an animation of the picture alone is one picture";

  std::filesystem::remove(file);
  // A missing file is not corrupt: it keeps the filesystem's own error.
  EXPECT_EQ(errorOf([&] { store.image(saved); }), std::errc::no_such_file_or_directory);
}

// The picture is swapped for a link to another picture of the same size
// while it is read: the link is refused at any moment, so what comes back is
// the stored picture or an error, never the link's target.
TEST(WindowSnapshotStore, APictureSwappedForALinkWhileReadIsNeverReadThroughIt) {
  TemporaryDirectory temporary;
  const WindowSnapshotStore store(temporary.path());
  const Bitmap stored = patterned(8, 6);
  const WindowSnapshot saved = store.save(stored);
  const std::filesystem::path file = store.directory() / saved.filename;
  Bitmap other = patterned(8, 6);
  // Inverting every byte gives a picture of the same size that differs from the stored one, so
  // only comparing pixels shows a read through the link.
  for (std::uint8_t& byte : other.pixels) byte = static_cast<std::uint8_t>(~byte);
  put(temporary / "other.png", *image::encodePng(other.width, other.height, other.pixels));
  const std::filesystem::path link = store.directory() / "link";
  std::filesystem::create_symlink(temporary / "other.png", link);

  std::atomic<bool> done = false;
  std::thread swapper([&] {
    while (!done) {
      // Two exchanges per pass put both names back, so the picture's name keeps alternating
      // between the stored file and the link.
      files::exchange(file, link);
      files::exchange(file, link);
    }
  });
  int throughTheLink = 0;
  int read = 0;
  // Many reads make it likely that some land at each point of the swapping.
  for (int attempt = 0; attempt < 20'000; ++attempt) {
    try {
      const Bitmap picture = store.image(saved);
      ++read;
      if (picture != stored) ++throughTheLink;
    } catch (const std::system_error& error) {
      // A corrupt-file error is the expected outcome when a read meets the link; any other error
      // fails the test.
      if (error.code() != FileError::fileReadCorruptFile) ADD_FAILURE() << error.what();
    }
  }
  done = true;
  swapper.join();
  EXPECT_EQ(throughTheLink, 0);
  // At least one read succeeded, so the test cannot pass just because every read failed.
  EXPECT_GT(read, 0);
}

TEST(WindowSnapshotStore, DiscardKeepsReferencedPicturesAndDeletesNothingWhenReferencesAreUnknown) {
  TemporaryDirectory temporary;
  const WindowSnapshotStore store(temporary.path());
  const WindowSnapshot kept = store.save(patterned(2, 2));
  const WindowSnapshot dropped = store.save(patterned(2, 2));
  // A valid record whose file does not exist.
  const WindowSnapshot missing{Uuid::random().text() + ".png", 2, 2, Date::now()};
  put(temporary / "outside.png", "x");
  // An invalid record whose name climbs out of the snapshot folder to a real file.
  const WindowSnapshot invalid{"../outside.png", 2, 2, Date::now()};
  const auto exists = [&](const WindowSnapshot& snapshot) {
    return std::filesystem::exists(store.directory() / snapshot.filename);
  };

  const SceneStore scenes(temporary / "Scenes");
  SavedWindow window(Uuid::random(), "com.apple.Terminal", "Terminal", std::nullopt, "zsh", "main",
                     Rect{0, 0, 400, 300});
  window.snapshot = kept;
  const Display display{"main", "Built-in", Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875}};
  scenes.save({Scene{Uuid::random(), "Work", Date::now(), {display}, {window}, std::nullopt, std::nullopt}});

  // A truncated backup makes the scene references unknown, so discard must keep every picture.
  put(temporary / "Scenes" / "scenes.backup.json", "[{\"truncated\":");
  store.discardUnreferenced({kept, dropped}, scenes);
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(exists(dropped)) << "an unreadable scene file may name it";

  std::filesystem::remove(temporary / "Scenes" / "scenes.backup.json");
  // With the backup gone the scenes read cleanly. The missing and invalid records in the list must
  // not cause an error or a deletion outside the folder.
  store.discardUnreferenced({invalid, missing, kept, dropped}, scenes);
  EXPECT_TRUE(exists(kept));
  EXPECT_FALSE(exists(dropped));
  // The file that the invalid record names is still there, so its path was never followed.
  EXPECT_TRUE(std::filesystem::exists(temporary / "outside.png"));
}

}  // namespace
}  // namespace kadrel
