// Everything the stores and the bridge installer write is private to the
// user from the moment it exists, and a write that fails leaves nothing
// behind and loses nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BridgeTestSupport.hpp"
#include "PictureSamples.hpp"
#include "kadrel/ChromeBridgeInstallation.hpp"
#include "kadrel/SceneStore.hpp"
#include "kadrel/WallpaperStore.hpp"
#include "kadrel/WindowSnapshotStore.hpp"
#include "kadrel/testing/SafeWrites.hpp"
#include "kadrel/testing/TemporaryHome.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

// Each named fault that safeWriteProblems reports for the writer is checked separately, and a
// non-empty text fails the test with the fault's name beside it, so one run can report several
// faults.
void expectSafeWrites(const testing::SafeWriter& writer) {
  for (const auto& [fault, problems] : testing::safeWriteProblems(writer)) EXPECT_EQ(problems, "") << fault;
}

// Builds a one-window scene on a single 1440 by 900 display; each call draws fresh random ids, so
// two scenes made with the same name are still distinct records.
Scene sceneNamed(const std::string& name) {
  const Rect area{0, 0, 1440, 900};
  SavedWindow window(Uuid::random(), "com.apple.Terminal", "Terminal", std::nullopt, "zsh", "main",
                     Rect{10, 10, 400, 300});
  return Scene{Uuid::random(), name,         Date::now(), {Display{"main", "Built-in", area, area}},
               {window},       std::nullopt, std::nullopt};
}

TEST(FileSafety, SceneFiles) {
  // The store is rebuilt for each sandbox it is given, so every run of the writes below starts
  // from that sandbox's own folder.
  const auto store = [](const Sandbox& sandbox) { return SceneStore(sandbox.base / "Kadrel/Scenes"); };
  expectSafeWrites({
      {"Kadrel"},
      [&](const Sandbox& sandbox) { store(sandbox).save({sceneNamed("Work")}); },
      [&](const Sandbox& sandbox) {
        const SceneStore scenes = store(sandbox);
        scenes.save({sceneNamed("Work"), sceneNamed("Home")});
        // Saving two scenes is expected to touch exactly the primary file and its backup, both
        // named by SceneStore's constants.
        return std::set<fs::path>{scenes.directory() / SceneStore::primaryFilename,
                                  scenes.directory() / SceneStore::backupFilename};
      },
  });
}

TEST(FileSafety, WindowPictures) {
  expectSafeWrites({
      {"Kadrel"},
      [](const Sandbox& sandbox) { WindowSnapshotStore(sandbox.base / "Kadrel").save(samples::patterned(8, 8)); },
      [](const Sandbox& sandbox) {
        const WindowSnapshotStore store(sandbox.base / "Kadrel");
        // The file name comes from what save returns, so the expected set holds the one picture
        // just written.
        return std::set<fs::path>{store.directory() / store.save(samples::patterned(64, 64)).filename};
      },
  });
}

TEST(FileSafety, WallpaperCopies) {
  const auto source = [](const Sandbox& sandbox) { return sandbox.temporary / "beach.png"; };
  expectSafeWrites({
      {"Kadrel"},
      [&](const Sandbox& sandbox) {
        // The source image sits in the sandbox's temporary folder, apart from Kadrel's folder, so
        // it is not among the paths returned below.
        bridge_test::writeFile(source(sandbox), samples::pngOf(32, 32));
        WallpaperStore(sandbox.base / "Kadrel").importImage(source(sandbox), "main", {});
      },
      [&](const Sandbox& sandbox) {
        const WallpaperStore store(sandbox.base / "Kadrel");
        return std::set<fs::path>{store.directory() / store.importImage(source(sandbox), "main", {}).filename};
      },
  });
}

TEST(FileSafety, BrowserBridgeInstallation) {
  // The base is the user's home, where Google Chrome has made its folder.
  const auto chromeOf = [](const fs::path& home) {
    // The lookup answers null for every name, so the browser list depends on the home alone; the
    // first browser listed is taken as Chrome.
    return ChromeBridgeInstallation::browsersOf(home, [](const char*) -> const char* { return nullptr; }).front();
  };
  const auto chrome = [&](const Sandbox& sandbox) { return chromeOf(sandbox.base); };
  const auto installation = [&](const Sandbox& sandbox) {
    return ChromeBridgeInstallation(sandbox.temporary / "Applications/Kadrel.app", sandbox.base, [](const fs::path&) {},
                                    {chrome(sandbox)});
  };
  // A sample home serves only to find where the host manifest folder sits relative to a home;
  // lexically_relative turns that into a path that applies below any sandbox base.
  const fs::path someHome = "/home/someone";
  expectSafeWrites({
      {testing::kApplicationSupport / "Kadrel",
       ChromeBridgeInstallation::hostManifestFile(chromeOf(someHome)).parent_path().lexically_relative(someHome)},
      [&](const Sandbox& sandbox) {
        bridge_test::copyBuiltBundle(sandbox.temporary / "Applications/Kadrel.app");
        // Chrome's user folder is made before installing, matching the home described above.
        fs::create_directories(chrome(sandbox).userFolder);
        installation(sandbox).install();
      },
      [&](const Sandbox& sandbox) {
        const ChromeBridgeInstallation bridge = installation(sandbox);
        bridge.install();
        // Every file found recursively in the extension folder, plus the host manifest, forms the
        // set of paths the install is expected to write.
        const std::vector<fs::path> extension = files::listRecursively(bridge.extensionFolder());
        std::set<fs::path> written(extension.begin(), extension.end());
        written.insert(ChromeBridgeInstallation::hostManifestFile(chrome(sandbox)));
        return written;
      },
  });
}

}  // namespace
}  // namespace kadrel
