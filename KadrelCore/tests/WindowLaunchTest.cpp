/*
 * Tests the validity rules of WindowLaunch and WindowWorkspace, and how SavedWindow and Scene
 * write and read their optional members as JSON. Validity is checked through tables of named
 * cases; the JSON tests look for exact fragments in the output and round-trip the values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kadrel/Scene.hpp"
#include "kadrel/WindowLaunch.hpp"
#include "kadrel/WindowWorkspace.hpp"

namespace kadrel {
namespace {

using Arguments = std::vector<std::string>;

// A launch holds either a desktop entry or a command, never both. The entry must end in .desktop,
// have a non-empty name before it and name no path. Only a command may have a folder, and that
// folder must be absolute. Arguments are not checked for shell syntax, but each must fit within
// kMaximumTextBytes with no NUL, their count must stay within kMaximumArguments, and 20 arguments
// of 4,000 bytes exceed the total allowed.
TEST(WindowLaunch, ValidIsOneWayToStartWithBoundedTextsWithoutNul) {
  struct Case {
    const char* what;
    WindowLaunch launch;
    bool valid;
  };
  const std::string nul("a\0b", 3);
  const std::string longText(WindowLaunch::kMaximumTextBytes + 1, 'a');
  const Case cases[] = {
      {"desktop entry", {"xterm.desktop", {}, {}}, true},
      {"command with folder", {{}, Arguments{"/usr/bin/xterm", "-T", "a b; $(x)"}, "/home/me"}, true},
      {"command alone", {{}, Arguments{"xclock"}, {}}, true},
      {"neither", {}, false},
      {"both", {"xterm.desktop", Arguments{"xterm"}, {}}, false},
      {"entry with a folder", {"xterm.desktop", {}, "/tmp"}, false},
      {"entry without the suffix", {"xterm", {}, {}}, false},
      {"entry that is only the suffix", {".desktop", {}, {}}, false},
      {"entry naming a path", {"../x.desktop", {}, {}}, false},
      {"empty command", {{}, Arguments{}, {}}, false},
      {"empty program", {{}, Arguments{""}, {}}, false},
      {"argument with a NUL", {{}, Arguments{"xterm", nul}, {}}, false},
      {"argument too long", {{}, Arguments{"xterm", longText}, {}}, false},
      {"too many arguments", {{}, Arguments(WindowLaunch::kMaximumArguments + 1, "x"), {}}, false},
      {"command too long", {{}, Arguments(20, std::string(4'000, 'x')), {}}, false},
      {"relative folder", {{}, Arguments{"xterm"}, "home"}, false},
      {"folder with a NUL", {{}, Arguments{"xterm"}, "/" + nul}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.launch.valid(), c.valid) << c.what;
}

// The default means every workspace. An index runs from 0 to kMaximumIndex, and a name needs an
// index, no NUL and at most kMaximumNameBytes.
TEST(WindowWorkspace, ValidIsAnIndexInRangeWithAnOptionalName) {
  struct Case {
    const char* what;
    WindowWorkspace workspace;
    bool valid;
  };
  const Case cases[] = {
      {"every workspace", {}, true},
      {"first, named", {0, "Mail"}, true},
      {"last index", {WindowWorkspace::kMaximumIndex, {}}, true},
      {"negative", {-1, {}}, false},
      {"past the last", {WindowWorkspace::kMaximumIndex + 1, {}}, false},
      {"name without an index", {{}, "Mail"}, false},
      {"name with a NUL", {1, std::string("M\0", 2)}, false},
      {"name too long", {1, std::string(WindowWorkspace::kMaximumNameBytes + 1, 'm')}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.workspace.valid(), c.valid) << c.what;
}

TEST(SavedWindow, LaunchAndWorkspaceAreOptionalMembersReadersMayIgnore) {
  SavedWindow window(Uuid::random(), "XTerm", "xterm", std::nullopt, "bash", "D1", Rect{1, 2, 300, 200});
  const std::string plain = toJson(window);
  // Absent members write no key at all.
  EXPECT_EQ(plain.find("launch"), std::string::npos);
  EXPECT_EQ(plain.find("workspace"), std::string::npos);
  EXPECT_EQ(fromJson<SavedWindow>(plain), window);

  window.launch = WindowLaunch{{}, Arguments{"xterm", "-e", "echo \"hi\" | cat"}, "/srv/x"};
  window.workspace = WindowWorkspace{1, "Two"};
  const std::string full = toJson(window);
  // A launch without a desktop entry writes only arguments and workingDirectory.
  EXPECT_NE(full.find(R"("launch":{"arguments":["xterm","-e","echo \"hi\" | cat"],"workingDirectory":"/srv/x"})"),
            std::string::npos);
  EXPECT_NE(full.find(R"("workspace":{"index":1,"name":"Two"})"), std::string::npos);
  EXPECT_EQ(fromJson<SavedWindow>(full), window);

  // Null reads as absent, and keys a reader does not know are skipped.
  SavedWindow sticky = window;
  sticky.launch.reset();
  sticky.workspace = WindowWorkspace{};
  std::string json = toJson(sticky);
  // Inserting before the last character assumes the output ends with the object's closing brace.
  json.insert(json.size() - 1, R"(,"launch":null,"future":{"x":[1]})");
  EXPECT_EQ(fromJson<SavedWindow>(json), sticky);
  // A value of the wrong type for launch is refused rather than skipped.
  EXPECT_THROW(fromJson<SavedWindow>(plain.substr(0, plain.size() - 1) + R"(,"launch":"xterm"})"), JsonError);
}

TEST(Scene, AutoRestoreIsWrittenOnlyWhenSet) {
  Scene scene{Uuid::random(), "Work", Date{1}, {}, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(toJson(scene).find("autoRestore"), std::string::npos);
  scene.autoRestore = true;
  EXPECT_NE(toJson(scene).find(R"("autoRestore":true)"), std::string::npos);
  EXPECT_EQ(fromJson<Scene>(toJson(scene)), scene);
}

}  // namespace
}  // namespace kadrel
