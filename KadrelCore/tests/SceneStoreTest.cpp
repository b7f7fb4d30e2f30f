/*
 * Exercises SceneStore, which keeps a list of Scene records in scenes.json, with
 * scenes.backup.json beside it, inside a private folder. Builder helpers make scenes, windows and
 * browser state with ids that depend on small numbers. The SceneStoreTest fixture gives each test
 * a fresh temporary folder and a store pointed at it. The tests pin the save contract: owner-only
 * modes, compact bytes, moving only a sound primary into the backup, and no leftovers after an
 * encoding failure or a killed writer. They also pin the load contract: which file wins, when
 * recovery is reported, and which error each kind of damage raises. The last test alters every
 * value of a complete file to check that validate agrees with decode.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "json/Reader.hpp"
#include "json/Writer.hpp"
#include "kadrel/FileError.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/testing/Nobody.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "scenes/SceneFile.hpp"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// Sets only the first and last bytes, so ids differ by scene number and by window number. Every
// other byte is whatever a default Uuid holds.
Uuid idNumber(std::uint8_t scene, std::uint8_t window = 0) {
  Uuid id;
  id.bytes[0] = scene;
  id.bytes[15] = window;
  return id;
}

// Uses a window-style id with both bytes equal to n, so each n gives its own filename ending in
// .png.
std::string pictureName(std::uint8_t n) { return idNumber(n, n).text() + ".png"; }

// Browser state with a single tab. Tests copy it and then break one rule at a time.
BrowserWindowSnapshot chromeState() {
  BrowserWindowSnapshot state;
  state.profileID = "6F3A1C2E-9B4D-4E8F-A1B2-C3D4E5F60718";
  state.token = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";
  state.title = "Docs";
  state.frame = Rect{0, 25, 1200, 800};
  state.tabs = {BrowserTab{"1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D", "https://example.com/", false, std::nullopt}};
  return state;
}

// The frame's x is 10 times n, so windows of one scene get distinct frames; for example, n = 2
// gives x = 20.
SavedWindow savedWindow(std::uint8_t scene, std::uint8_t n, const char* bundleID = "com.apple.Terminal") {
  return SavedWindow(idNumber(scene, n), bundleID, "App", std::nullopt, "Window " + std::to_string(n), "main",
                     Rect{10.0 * n, 40, 800, 600});
}

// Every scene sits on one display whose bounds and usable area are both 1440 by 900. Its date is
// 700000000 plus n, so scene 3 is dated 700000003.
Scene scene(std::uint8_t n, std::string name, std::vector<SavedWindow> windows = {}) {
  const Rect area{0, 0, 1440, 900};
  return Scene{idNumber(n),
               std::move(name),
               Date{700'000'000.0 + n},
               {Display{"main", "Built-in", area, area}},
               std::move(windows),
               std::nullopt,
               std::nullopt};
}

// Expected file bytes come from sceneFile::encode, and saved files are compared against them byte
// for byte.
std::string sceneFile(const std::vector<Scene>& scenes) { return sceneFile::encode(scenes); }

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Tells a missing file (nullopt) apart from an empty one, which readBytes alone cannot do.
std::optional<std::string> contents(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  return readBytes(path);
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps only the permission bits, so results compare directly with octal modes such as 0600. A
// failed stat records a test failure, and the value-initialized status then yields 0.
mode_t permissions(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

// kOld and kNew are distinct lists, so each load can be classified by which of them comes back.
const std::vector<Scene> kOld{scene(1, "Old", {savedWindow(1, 1)})};
const std::vector<Scene> kNew{scene(2, "New", {savedWindow(2, 1), savedWindow(2, 2)}), scene(3, "Empty")};

class SceneStoreTest : public ::testing::Test {
 protected:
  fs::path primary() const { return folder / "scenes.json"; }
  fs::path backup() const { return folder / "scenes.backup.json"; }
  // Writes only the files that are given; an absent optional means that file is not created at
  // all.
  void writeFiles(const std::optional<std::string>& primaryBytes, const std::optional<std::string>& backupBytes) {
    fs::create_directories(folder);
    if (primaryBytes) writeBytes(primary(), *primaryBytes);
    if (backupBytes) writeBytes(backup(), *backupBytes);
  }

  testing::TemporaryDirectory temporary;
  // The store's folder sits two levels below the temporary root, so tests can check that both
  // missing levels get created.
  fs::path folder = temporary / "Application Support" / "Scenes";
  SceneStore store{folder};
};

// With neither file present, load returns an empty list without recovery and must not create the
// folder. snapshotFilenames is likewise empty.
TEST_F(SceneStoreTest, NothingStoredLoadsAnEmptyListWithoutTouchingDisk) {
  EXPECT_EQ(store.load(), (SceneStore::LoadResult{{}, false}));
  EXPECT_EQ(store.snapshotFilenames(), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SceneStoreTest, SaveWritesAPrivateCompactFileThatLoadsBack) {
  // The folder starts out readable by group and others. This proves save tightens an existing
  // folder to 0700, not only folders it creates.
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

  store.save(kNew);
  EXPECT_EQ(readBytes(primary()), sceneFile(kNew));
  // The compact form has no newline anywhere, so a single find rules out pretty printing.
  EXPECT_EQ(readBytes(primary()).find('\n'), std::string::npos);
  EXPECT_EQ(permissions(folder), 0700);
  EXPECT_EQ(permissions(primary()), 0600);
  EXPECT_FALSE(fs::exists(backup())) << "no previous primary, so no backup";
  EXPECT_EQ(store.load(), (SceneStore::LoadResult{kNew, false}));
}

// Both missing levels must end at mode 0700, and an empty list is stored as [].
TEST_F(SceneStoreTest, SaveCreatesMissingFoldersPrivately) {
  store.save({});
  EXPECT_EQ(readBytes(primary()), "[]");
  EXPECT_EQ(permissions(folder), 0700);
  EXPECT_EQ(permissions(folder.parent_path()), 0700);
}

TEST_F(SceneStoreTest, SaveOverSoundPrimaryMakesItTheBackupByteForByte) {
  // Written by another writer: white space and member order are free. A
  // second name of that file elsewhere must not tie the backup to it.
  const std::string before = " " + sceneFile(kOld) + "\n";
  // In the second round the old primary also has a hard link elsewhere. A backup with one link
  // then cannot be that same inode renamed, so it must be a fresh file holding the old bytes.
  const fs::path elsewhere = temporary / "elsewhere.json";
  for (const bool secondName : {false, true}) {
    fs::remove_all(folder);
    fs::remove(elsewhere);
    writeFiles(before, sceneFile({}));
    // Mode 0644 on the old primary checks that the backup is written as 0600 whatever mode its
    // bytes came from. It also checks that the linked name keeps its own 0644.
    fs::permissions(primary(), fs::perms(0644));
    if (secondName) fs::create_hard_link(primary(), elsewhere);

    store.save(kNew);
    // The backup holds the old bytes exactly, leading space and trailing newline included, not a
    // re-encoding of them.
    EXPECT_EQ(readBytes(backup()), before) << secondName;
    EXPECT_EQ(permissions(backup()), 0600) << secondName;
    EXPECT_EQ(readBytes(primary()), sceneFile(kNew)) << secondName;
    // Nothing but the store can reach either file.
    EXPECT_EQ(fs::hard_link_count(backup()), 1u) << secondName;
    EXPECT_EQ(fs::hard_link_count(primary()), 1u) << secondName;
    if (secondName) {
      EXPECT_EQ(permissions(elsewhere), 0644);
    }
  }
}

TEST_F(SceneStoreTest, SaveOverCorruptPrimaryKeepsBackup) {
  const std::string backupBytes = sceneFile(kOld);
  // Two kinds of bad primary: JSON cut short, and well-formed JSON that breaks a rule (a scene
  // with an empty name). Neither may replace the existing backup, which must still hold kOld after
  // the save.
  for (const std::string& corrupt : {std::string("[{\"id\":"), sceneFile({scene(4, "")})}) {
    writeFiles(corrupt, backupBytes);
    store.save(kNew);
    EXPECT_EQ(readBytes(backup()), backupBytes) << corrupt;
    // The new primary loads without recovery, so the kept backup is never consulted here.
    EXPECT_EQ(store.load(), (SceneStore::LoadResult{kNew, false})) << corrupt;
  }
}

TEST_F(SceneStoreTest, SaveOfANonFiniteFrameFailsBeforeTouchingEitherFile) {
  writeFiles(sceneFile(kOld), sceneFile({}));
  std::vector<Scene> bad = kNew;
  // An infinite width cannot be encoded, so save throws JsonError. Neither file may change, and
  // the folder may hold only the two files, meaning no temporary was left behind.
  bad[0].windows[1].frame.width = std::numeric_limits<double>::infinity();

  EXPECT_THROW(store.save(bad), JsonError);
  EXPECT_EQ(readBytes(primary()), sceneFile(kOld));
  EXPECT_EQ(readBytes(backup()), sceneFile({}));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no temporary left";
}

// What loading makes of each state of the two files.
enum class Outcome { primaryScenes, backupScenes, noScenes, jsonError, corruptFile, readError };

TEST_F(SceneStoreTest, LoadFallsBackToTheBackupOnlyWhenThePrimaryIsBad) {
  const std::string sound = sceneFile(kOld);
  const std::string backupScenes = sceneFile(kNew);
  // Cutting a non-empty encoded list in half leaves its brackets unbalanced, so this stands for
  // damage the JSON parser catches.
  const std::string truncated = sound.substr(0, sound.size() / 2);
  // Valid JSON that breaks a scene rule, an empty name. The table expects this kind of damage to
  // raise FileError::fileReadCorruptFile rather than JsonError.
  const std::string emptyName = sceneFile({scene(5, "")});
  const std::string invalidDisplay = [] {
    Scene s = scene(6, "Bad display");
    s.displays[0].usable.height = 0;
    return sceneFile({s});
  }();
  const std::string invalidFrame = [] {
    SavedWindow w = savedWindow(7, 1);
    w.frame.width = -1;
    return sceneFile({scene(7, "Bad frame", {w})});
  }();
  const std::string browserOffChrome = [] {
    SavedWindow w = savedWindow(8, 1, "com.apple.Safari");
    w.browser = chromeState();
    return sceneFile({scene(8, "Safari", {w})});
  }();
  const std::string invalidBrowserState = [] {
    SavedWindow w = savedWindow(9, 1, "com.google.Chrome");
    w.browser = chromeState();
    w.browser->tabs.clear();
    return sceneFile({scene(9, "No tabs", {w})});
  }();
  // The rules look at each browser window afresh, whatever came before it.
  const std::string browserShortOfTabsAfterALongerOne = [] {
    // The longer window gets three tabs, each copied from the first with its token's first
    // character changed to '5' and then '6'.
    SavedWindow longer = savedWindow(12, 1, "com.google.Chrome");
    longer.browser = chromeState();
    BrowserTab tab = longer.browser->tabs[0].owned();
    for (std::size_t i = 1; i < 3; ++i) {
      tab.token[0] = static_cast<char>('4' + i);
      longer.browser->tabs.push_back(tab);
    }
    // The shorter window has one tab but selectedIndex 2, which fits only the earlier window's
    // three tabs. The file must still count as corrupt.
    SavedWindow shorter = savedWindow(12, 2, "com.google.Chrome");
    shorter.browser = chromeState();
    shorter.browser->selectedIndex = 2;
    return sceneFile({scene(12, "Two browsers", {longer, shorter})});
  }();
  const std::string invalidLaunch = [] {
    SavedWindow w = savedWindow(10, 1);
    // The second argument is four bytes with an embedded NUL. It is built with an explicit length
    // because a plain literal would end at the NUL.
    w.launch = WindowLaunch{std::nullopt, std::vector<std::string>{"xterm", std::string("-e\0x", 4)}, std::nullopt};
    return sceneFile({scene(10, "NUL in a command", {w})});
  }();
  const std::string invalidWorkspace = [] {
    SavedWindow w = savedWindow(11, 1);
    w.workspace = WindowWorkspace{-3, std::nullopt};
    return sceneFile({scene(11, "Negative workspace", {w})});
  }();
  // Well-formed JSON in which browser is a string instead of an object. This is a type error,
  // reported as JsonError rather than as a broken rule.
  const std::string wrongType = R"([{"id":"00000000-0000-0000-0000-000000000000","name":"x","updated":0,)"
                                R"("displays":[],"windows":[{"browser":"tabs"}]}])";
  // A type error in a later scene is still the error of a file whose first scene breaks a rule.
  const std::string brokenRuleThenWrongType = emptyName.substr(0, emptyName.size() - 1) + "," + wrongType.substr(1);

  struct Case {
    const char* what;
    std::optional<std::string> primary;
    std::optional<std::string> backup;
    Outcome outcome;
  };
  const std::optional<std::string> none;
  // Parser-level damage (cut short, wrong type, non-array root, empty file) raises JsonError, and
  // rule breaks raise fileReadCorruptFile. The backup is used only when the primary is missing or
  // bad. When both are bad, the backup's error is the one thrown: a truncated primary with an
  // emptyName backup gives corruptFile, and the reverse pairing gives jsonError. An empty array is
  // sound, so it never falls back.
  const Case cases[] = {
      {"neither file", none, none, Outcome::noScenes},
      {"sound primary, no backup", sound, none, Outcome::primaryScenes},
      {"sound primary wins over any backup", sound, "garbage", Outcome::primaryScenes},
      {"empty array is sound", "[]", backupScenes, Outcome::noScenes},
      {"no primary, sound backup", none, backupScenes, Outcome::backupScenes},
      {"no primary, damaged backup", none, truncated, Outcome::jsonError},
      {"truncated primary, sound backup", truncated, backupScenes, Outcome::backupScenes},
      {"truncated primary, no backup", truncated, none, Outcome::jsonError},
      {"truncated primary, inconsistent backup", truncated, emptyName, Outcome::corruptFile},
      {"inconsistent primary, truncated backup", emptyName, truncated, Outcome::jsonError},
      {"empty name, sound backup", emptyName, backupScenes, Outcome::backupScenes},
      {"empty name, no backup", emptyName, none, Outcome::corruptFile},
      {"invalid display area", invalidDisplay, none, Outcome::corruptFile},
      {"invalid window frame", invalidFrame, none, Outcome::corruptFile},
      {"browser state off Google Chrome", browserOffChrome, none, Outcome::corruptFile},
      {"invalid browser state", invalidBrowserState, none, Outcome::corruptFile},
      {"browser short of tabs after a longer one", browserShortOfTabsAfterALongerOne, none, Outcome::corruptFile},
      {"browser member of the wrong type", wrongType, none, Outcome::jsonError},
      {"a broken rule, then a wrong type", brokenRuleThenWrongType, none, Outcome::jsonError},
      {"invalid launch", invalidLaunch, none, Outcome::corruptFile},
      {"invalid workspace", invalidWorkspace, none, Outcome::corruptFile},
      {"not an array", R"({"scenes":[]})", none, Outcome::jsonError},
      {"empty file", "", backupScenes, Outcome::backupScenes},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    writeFiles(c.primary, c.backup);
    // outcome stays empty when the result matches none of the three patterns or a system_error has
    // another code, so such a case fails the comparison below.
    std::optional<Outcome> outcome;
    try {
      const SceneStore::LoadResult loaded = store.load();
      // A primary result counts only as kOld without recovery, and a backup result only as kNew
      // with recovery, so a load from the wrong file does not match.
      if (loaded.scenes == kOld && !loaded.recovered) outcome = Outcome::primaryScenes;
      if (loaded.scenes == kNew && loaded.recovered) outcome = Outcome::backupScenes;
      if (loaded.scenes.empty() && !loaded.recovered) outcome = Outcome::noScenes;
    } catch (const JsonError&) {
      outcome = Outcome::jsonError;
    } catch (const std::system_error& error) {
      if (error.code() == FileError::fileReadCorruptFile) outcome = Outcome::corruptFile;
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
    // Loading never changes anything on disk.
    EXPECT_EQ(contents(primary()), c.primary) << c.what;
    EXPECT_EQ(contents(backup()), c.backup) << c.what;
  }
}

TEST_F(SceneStoreTest, UnreadablePrimaryFailsWithTheFileLayersError) {
  // With no backup present, the read error from a directory standing in for the primary reaches
  // the caller as filesystem_error.
  fs::create_directories(primary());  // a folder where the file should be
  EXPECT_THROW(store.load(), std::filesystem::filesystem_error);
  // The directory at the primary's path is still there. Once a sound backup is added, load returns
  // it with recovered set instead of throwing.
  writeFiles(std::nullopt, sceneFile(kNew));
  EXPECT_EQ(store.load(), (SceneStore::LoadResult{kNew, true}));
}

// A folder or a primary that cannot be read now is no reason to fall back:
// the backup is older, and the next save would make the rollback permanent.
TEST_F(SceneStoreTest, UnreadableFolderOrPrimaryFailsTheLoadWhateverTheBackupHolds) {
  // Permission bits do not stop root, so the test must act as an unprivileged user, and it skips
  // when that is not possible.
  if (!testing::canBecomeNobody()) GTEST_SKIP() << "needs root to act as an unprivileged user";
  struct Case {
    const char* what;
    fs::path locked;
  };
  for (const Case& c : {Case{"Scenes folder mode 000", folder}, Case{"scenes.json mode 000", primary()}}) {
    fs::remove_all(folder);
    writeFiles(sceneFile(kOld), sceneFile(kNew));
    // The lambda locks the target with mode 000, records what load and snapshotFilenames do, and
    // restores owner access before returning so later steps can still reach the files.
    const std::string outcome = testing::asNobody(temporary.path(), [&] {
      fs::permissions(c.locked, fs::perms::none);
      std::string result;
      try {
        const SceneStore::LoadResult loaded = store.load();
        result = loaded.recovered ? "backup" : "loaded";
      } catch (const fs::filesystem_error& error) {
        result = error.code() == std::errc::permission_denied ? "permission denied" : error.what();
      }
      try {
        store.snapshotFilenames();
        result += ", names listed";
      } catch (const fs::filesystem_error&) {
        result += ", names failed";
      }
      fs::permissions(c.locked, fs::perms::owner_all);
      return result;
    });
    // Both locks must make load fail with permission denied and make snapshotFilenames fail, even
    // though the backup holds a sound list. Neither file may change.
    EXPECT_EQ(outcome, "permission denied, names failed") << c.what;
    EXPECT_EQ(contents(primary()), sceneFile(kOld)) << c.what;
    EXPECT_EQ(contents(backup()), sceneFile(kNew)) << c.what;
  }
}

TEST_F(SceneStoreTest, SnapshotFilenamesCoverBothFiles) {
  // Names are gathered from both files. The primary gives picture 1, the backup adds picture 2 and
  // repeats 1, and the set holds each name once. Windows without a snapshot add nothing.
  SavedWindow pictured = savedWindow(1, 1);
  pictured.snapshot = WindowSnapshot{pictureName(1), 100, 100, Date{1}};
  SavedWindow alsoPictured = savedWindow(2, 2);
  alsoPictured.snapshot = WindowSnapshot{pictureName(2), 100, 100, Date{1}};
  const std::string first = sceneFile({scene(1, "A", {pictured, savedWindow(1, 2)})});
  const std::string second = sceneFile({scene(2, "B", {alsoPictured, pictured})});

  writeFiles(first, std::nullopt);
  EXPECT_EQ(store.snapshotFilenames(), (std::set<std::string>{pictureName(1)}));
  writeFiles(std::nullopt, second);
  EXPECT_EQ(store.snapshotFilenames(), (std::set<std::string>{pictureName(1), pictureName(2)}));
  // The primary from the first write stays. Only the backup is replaced with one holding an
  // empty-named scene.
  writeFiles(std::nullopt, sceneFile({scene(3, "")}));
  EXPECT_THROW(store.snapshotFilenames(), std::system_error) << "a corrupt backup fails even beside a sound primary";
}

// Saves in a child process that is killed at random moments: every kill
// leaves files that load as one whole list, old or new, never a mixture.
TEST_F(SceneStoreTest, KilledSaveLeavesTheOldOrTheNewList) {
  std::vector<Scene> first;
  std::vector<Scene> second;
  // The first list has 20 scenes of two windows and the second has 30 scenes of one, so the
  // encodings differ and each load shows which list it got.
  for (std::uint8_t n = 0; n < 20; ++n) {
    first.push_back(scene(n, "First " + std::to_string(n), {savedWindow(n, 1), savedWindow(n, 2)}));
  }
  for (std::uint8_t n = 0; n < 30; ++n) second.push_back(scene(n, "Second " + std::to_string(n), {savedWindow(n, 3)}));
  store.save(first);

  // A fixed seed makes the kill delays repeat from run to run. Each delay is at most 20 ms.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayMicroseconds(0, 20'000);
  for (int round = 0; round < 150; ++round) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child saves the two lists in turn until it is killed. If a save throws, it exits with
    // status 1, which the WIFSIGNALED check reports as stopping on its own. _exit skips the exit
    // handlers and buffers copied from the parent.
    if (child == 0) {
      try {
        for (bool flip = false;; flip = !flip) store.save(flip ? first : second);
      } catch (...) {
      }
      ::_exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own in round " << round;

    // After every kill the primary must load without recovery as one whole list, and any backup
    // present must also decode to one of the two lists.
    const SceneStore::LoadResult loaded = store.load();
    ASSERT_FALSE(loaded.recovered) << "round " << round;
    ASSERT_TRUE(loaded.scenes == first || loaded.scenes == second) << "round " << round;
    if (fs::exists(backup())) {
      const std::vector<Scene> previous = sceneFile::decode(readBytes(backup()));
      ASSERT_TRUE(previous == first || previous == second) << "round " << round;
    }
  }

  // The temporary files of killed saves go with the next save.
  store.save(first);
  // Only the two store files may remain, so the temporaries left by killed saves are gone after
  // this save.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"scenes.backup.json", "scenes.json"}));
}

// `document` re-emitted with the value at pre-order position `target`
// (members and elements alike) replaced by `replacement`, or left out when
// `replacement` is empty. `position` counts the values visited.
void rewrite(json::Element value, int& position, int target, std::string_view replacement, std::string& out) {
  switch (value.type()) {
    case simdjson::dom::element_type::OBJECT: {
      out += '{';
      bool first = true;
      for (const auto member : json::readObject(value)) {
        // An empty replacement drops the member, key included. position advances by one and the
        // subtree is not walked, so only the target's own number is meaningful afterwards.
        if (position == target && replacement.empty()) {
          ++position;
          continue;
        }
        if (!first) out += ',';
        first = false;
        json::Writer key;
        key.string(member.key);
        // The key goes through json::Writer, so member names needing escapes stay valid JSON.
        out += std::move(key).take() + ':';
        if (position == target) {
          ++position;
          out += replacement;
        } else {
          // A value's number is the count of values entered before it, with the root not counted.
          // In [{"a":1},2] the object is 0, the 1 under a is 1, and the 2 is 2. The increment here
          // enters the value before its children are walked.
          rewrite(member.value, ++position, target, replacement, out);
        }
      }
      out += '}';
      return;
    }
    case simdjson::dom::element_type::ARRAY: {
      out += '[';
      bool first = true;
      for (const json::Element item : json::readArray(value)) {
        if (position == target && replacement.empty()) {
          ++position;
          continue;
        }
        if (!first) out += ',';
        first = false;
        if (position == target) {
          ++position;
          out += replacement;
        } else {
          rewrite(item, ++position, target, replacement, out);
        }
      }
      out += ']';
      return;
    }
    default: {
      json::Writer scalar;
      // Scalars are re-emitted by type, so integers stay integers and doubles stay numbers. All
      // remaining types are written as null.
      switch (value.type()) {
        case simdjson::dom::element_type::STRING: scalar.string(value.get_string().value_unsafe()); break;
        case simdjson::dom::element_type::INT64: scalar.integer(value.get_int64().value_unsafe()); break;
        case simdjson::dom::element_type::DOUBLE: scalar.number(value.get_double().value_unsafe()); break;
        case simdjson::dom::element_type::BOOL: scalar.boolean(value.get_bool().value_unsafe()); break;
        default: scalar.null(); break;
      }
      out += std::move(scalar).take();
    }
  }
}

// What decoding or validating `bytes` comes to, as text to compare.
template <class Step>
std::string verdict(Step step) {
  // Turns the outcome into comparable text. JsonError is caught first and keeps its code and path,
  // so validate must fail at the same place as decode; other system_errors keep only their code
  // value.
  try {
    step();
    return "sound";
  } catch (const JsonError& error) {
    return "JsonError " + std::to_string(error.value()) + " at " + error.path();
  } catch (const std::system_error& error) {
    return "system_error " + std::to_string(error.code().value());
  }
}

TEST(SceneFile, ValidatingGivesDecodingsVerdictOnEveryAlteredValue) {
  // A file using every record a scene holds, with browser state, a picture
  // and a wallpaper.
  BrowserWindowSnapshot state = chromeState();
  // The second tab carries the group's id as its fourth field, tying it to the group added on the
  // next line.
  state.tabs.push_back(BrowserTab{"2B3C4D5E-6F7A-4B2C-9D3E-4F5A6B7C8D9E", "https://example.org/", false,
                                  "3C4D5E6F-7A8B-4C3D-8E4F-5A6B7C8D9EAF"});
  state.groups.push_back(BrowserGroup{"3C4D5E6F-7A8B-4C3D-8E4F-5A6B7C8D9EAF", "Work", "blue", false});
  state.focusTimestamp = 12.5;
  SavedWindow chrome = savedWindow(1, 2, "com.google.Chrome");
  chrome.browser = state;
  SavedWindow terminal = savedWindow(1, 1);
  terminal.identifier = "term-1";
  terminal.snapshot = WindowSnapshot{pictureName(1), 640, 400, Date{700'000'000.5}};
  terminal.launch = WindowLaunch{std::nullopt, std::vector<std::string>{"xterm", "-T", "a b"}, "/home/me"};
  terminal.workspace = WindowWorkspace{2, "Three"};
  // A third window is launched from a desktop file and keeps a default-constructed workspace.
  SavedWindow clock = savedWindow(1, 3);
  clock.launch = WindowLaunch{"xclock.desktop", std::nullopt, std::nullopt};
  clock.workspace = WindowWorkspace{};
  Scene withWallpaper = scene(2, "Second", {savedWindow(2, 1)});
  withWallpaper.autoRestore = true;
  withWallpaper.wallpaper = SceneWallpaper{"main", "W.png", WallpaperOptions{1, true, std::vector<double>{0, 0, 0, 1}}};
  const std::string sound = sceneFile({scene(1, "First", {terminal, chrome, clock}), withWallpaper});
  ASSERT_EQ(verdict([&] { sceneFile::validate(sound); }), "sound");

  const json::Document document(sound);
  // The replacements cover removal (the empty one), every JSON type, boundary numbers, and strings
  // that fit only some members, such as a bundle id and a UUID.
  const std::string_view replacements[] = {"",
                                           "null",
                                           "true",
                                           "0",
                                           "-1",
                                           "2.5",
                                           "1e300",
                                           "\"\"",
                                           "\"com.google.Chrome\"",
                                           "\"6F3A1C2E-9B4D-4E8F-A1B2-C3D4E5F60718\"",
                                           "[]",
                                           "{}",
                                           "\"x\""};
  int altered = 0;
  // Each value from number 1 onward gets every replacement in turn. The probe pass tells whether
  // target still names a value: walking past the last one leaves position at or below target.
  for (int target = 1;; ++target) {
    int position = 0;
    std::string probe;
    rewrite(document.root(), position, target, "null", probe);
    if (target >= position) break;  // every value has had its turn
    for (const std::string_view replacement : replacements) {
      int at = 0;
      std::string bytes;
      rewrite(document.root(), at, target, replacement, bytes);
      const std::string expected = verdict([&] { sceneFile::decode(bytes); });
      // validate must give decode's exact verdict on every altered file, including the JsonError
      // code and path.
      ASSERT_EQ(verdict([&] { sceneFile::validate(bytes); }), expected) << bytes;
      altered += expected == "sound" ? 0 : 1;
    }
  }
  // More than 500 failing results show that most alterations reach error paths rather than making
  // harmless changes.
  EXPECT_GT(altered, 500) << "the alterations should mostly break the file";
}

}  // namespace
}  // namespace kadrel
