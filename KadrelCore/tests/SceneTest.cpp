/*
 * Tests Scene's geometry and its JSON form. destination maps a saved frame from the display's
 * saved usable area onto the live one, and recordingLayout builds an updated scene from live
 * frames and displays. layoutMatches compares frame lists within a tolerance, and toJson and
 * fromJson round-trip scenes and windows. Every test scene shares one id, name, date and
 * wallpaper, so only the field under test varies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kadrel/Scene.hpp"

namespace kadrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

const Uuid kSceneId = *Uuid::parse("5B0C7E52-2B7A-4E0D-9F43-7C1D2E3F4A5B");
const Uuid kFirstId = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid kSecondId = *Uuid::parse("22222222-2222-4222-8222-222222222222");

// Bounds and usable area are the same rect, so one Rect sets both.
Display display(const std::string& id, Rect usable) { return Display{id, "Display " + id, usable, usable}; }

SavedWindow window(Uuid id, Rect frame, std::string displayID = "main") {
  return SavedWindow(id, "com.apple.Terminal", "Terminal", std::nullopt, "zsh", std::move(displayID), frame);
}

Scene sceneOn(std::vector<Display> displays, std::vector<SavedWindow> windows) {
  return Scene{
      kSceneId,    "Work", Date{100}, std::move(displays), std::move(windows), SceneWallpaper{"main", "W.png", {}},
      std::nullopt};
}

TEST(Scene, DestinationMapsTheFrameOntoTodaysUsableArea) {
  struct Case {
    const char* what;
    Rect savedUsable;
    Rect liveUsable;
    Rect frame;
    std::optional<Rect> destination;
  };
  // Frames scale by the live-to-saved size ratio and shift with the origin, with halves rounded
  // away from zero: 101 × 1.5 = 151.5 gives 152, and −1000 + 999 × 0.5 = −500.5 gives −501. A
  // frame hanging past the area is pushed back, so 450 + 100 > 500 moves x to 400. A width that
  // rounds to 0 (1 × 0.4) or overflows gives nullopt.
  const Case cases[] = {
      {"scaled up, halves round away from zero",
       {0, 0, 1000, 1000},
       {0, 0, 1500, 1500},
       {101, 33, 333, 200},
       Rect{152, 50, 500, 300}},
      {"negative halves round away from zero",
       {0, 0, 1000, 1000},
       {-1000, 0, 500, 500},
       {999, 1, 1, 3},
       Rect{-501, 1, 1, 2}},
      {"a pure move keeps fractions",
       {0, 0, 1000, 800},
       {200, 0, 1000, 800},
       {100.5, 10.25, 300.5, 200},
       Rect{300.5, 10.25, 300.5, 200}},
      {"same size, moved up and left",
       {1440, 25, 1000, 800},
       {-1000, -800, 1000, 800},
       {1450, 35, 10, 10},
       Rect{-990, -790, 10, 10}},
      {"larger than the usable area takes all of it",
       {0, 0, 1000, 800},
       {0, 25, 1000, 800},
       {-50, -50, 3000, 2000},
       Rect{0, 25, 1000, 800}},
      {"hanging out on the far side is pushed back",
       {0, 0, 1000, 800},
       {0, 0, 500, 400},
       {900, 700, 200, 200},
       Rect{400, 300, 100, 100}},
      {"1 point wide shrinks to width 0", {0, 0, 1000, 1000}, {0, 0, 400, 1000}, {10, 10, 1, 100}, std::nullopt},
      {"invalid frame", {0, 0, 1000, 1000}, {0, 0, 1000, 1000}, {0, 0, kNaN, 100}, std::nullopt},
      {"invalid saved usable area", {0, 0, 0, 1000}, {0, 0, 1000, 1000}, {0, 0, 10, 10}, std::nullopt},
      {"invalid live usable area", {0, 0, 1000, 1000}, {kInf, 0, 1000, 1000}, {0, 0, 10, 10}, std::nullopt},
      {"scaled beyond the range of doubles",
       {0, 0, 1e-300, 1e-300},
       {0, 0, 1e300, 1e300},
       {0, 0, 1e10, 1},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const SavedWindow w = window(kFirstId, c.frame);
    const Scene scene = sceneOn({display("main", c.savedUsable)}, {w});
    // An unrelated display comes first in the live list, so the lookup must go by id rather than
    // by position.
    EXPECT_EQ(scene.destination(w, {display("other", {0, 0, 10, 10}), display("main", c.liveUsable)}), c.destination)
        << c.what;
  }
}

TEST(Scene, DestinationNeedsTheDisplayExactlyOnceOnBothSides) {
  const Display main = display("main", {0, 0, 1000, 800});
  Display invalidBounds = main;
  invalidBounds.bounds.width = -1;
  const SavedWindow w = window(kFirstId, {10, 10, 100, 100});
  const Rect expected{10, 10, 100, 100};

  // The window's display id must appear exactly once among the scene's saved displays and exactly
  // once among the live ones, with valid bounds on both sides. A duplicate, a different id or a
  // negative width gives nullopt.
  EXPECT_EQ(sceneOn({main}, {w}).destination(w, {main}), expected);
  EXPECT_EQ(sceneOn({main, main}, {w}).destination(w, {main}), std::nullopt);
  EXPECT_EQ(sceneOn({main}, {w}).destination(w, {main, main}), std::nullopt);
  EXPECT_EQ(sceneOn({main}, {w}).destination(w, {display("other", main.usable)}), std::nullopt);
  EXPECT_EQ(sceneOn({main}, {w}).destination(w, {invalidBounds}), std::nullopt);
  EXPECT_EQ(sceneOn({invalidBounds}, {w}).destination(w, {main}), std::nullopt);
  // Display ids are texts: canonically equivalent spellings name one display.
  const SavedWindow decomposed = window(kFirstId, {10, 10, 100, 100}, "e\xCC\x81");
  const Display composed = display("\xC3\xA9", main.usable);
  EXPECT_EQ(sceneOn({composed}, {decomposed}).destination(decomposed, {composed}), expected);
}

TEST(Scene, RecordingLayoutReplacesFramesDisplaysAndDate) {
  const Display main = display("main", {0, 0, 1000, 800});
  const Scene scene = sceneOn({main}, {window(kFirstId, {0, 0, 100, 100}), window(kSecondId, {50, 50, 100, 100})});
  Display liveMain = display("main", {0, 25, 1200, 775});
  liveMain.name = "Renamed";
  // Frames are keyed by window id and listed out of window order, so each must reach the window
  // with that id.
  const std::map<Uuid, Rect> frames{{kSecondId, {5, 30, 200, 200}}, {kFirstId, {1.5, 40, 300, 300}}};

  // Only the displays the scene uses are recorded, here main with its new name and usable area;
  // the side display is dropped. Windows keep every field except frame.
  const std::optional<Scene> recorded =
      scene.recordingLayout(frames, {display("side", {1200, 0, 500, 500}), liveMain}, Date{200});
  ASSERT_TRUE(recorded);
  Scene expected = scene;
  expected.displays = {liveMain};
  expected.windows[0].frame = {1.5, 40, 300, 300};
  expected.windows[1].frame = {5, 30, 200, 200};
  expected.updated = Date{200};
  EXPECT_EQ(*recorded, expected);
}

TEST(Scene, RecordingLayoutRefusesDataThatDoesNotFitTheScene) {
  const Display main = display("main", {0, 0, 1000, 800});
  const Display side = display("side", {1000, 0, 500, 500});
  Display sideWithInvalidBounds = side;
  sideWithInvalidBounds.bounds.height = 0;
  const SavedWindow first = window(kFirstId, {0, 0, 100, 100});
  const SavedWindow second = window(kSecondId, {0, 0, 100, 100});
  const Rect frame{10, 10, 100, 100};
  const std::map<Uuid, Rect> bothFrames{{kFirstId, frame}, {kSecondId, frame}};

  struct Case {
    const char* what;
    Scene scene;
    std::map<Uuid, Rect> frames;
    std::vector<Display> live;
  };
  // A recording needs at least one window, unique window ids, exactly one valid frame per window,
  // a destination for every saved window, and every scene display live exactly once with valid
  // bounds. Each row breaks one of these.
  const Case cases[] = {
      {"no windows", sceneOn({main}, {}), {}, {main}},
      {"a window id twice", sceneOn({main}, {first, first}), {{kFirstId, frame}}, {main}},
      {"a frame missing", sceneOn({main}, {first, second}), {{kFirstId, frame}}, {main}},
      {"a frame too many", sceneOn({main}, {first}), bothFrames, {main}},
      {"an invalid frame", sceneOn({main}, {first, second}), {{kFirstId, frame}, {kSecondId, {0, 0, 0, 1}}}, {main}},
      {"a display id twice", sceneOn({main, main}, {first}), {{kFirstId, frame}}, {main}},
      {"a window without destination",
       sceneOn({main}, {window(kFirstId, {0, 0, kInf, 1})}),
       {{kFirstId, frame}},
       {main}},
      {"a scene display missing now", sceneOn({main, side}, {first}), {{kFirstId, frame}}, {main}},
      {"a scene display present twice now", sceneOn({main, side}, {first}), {{kFirstId, frame}}, {main, side, side}},
      {"a scene display with invalid bounds now",
       sceneOn({main, side}, {first}),
       {{kFirstId, frame}},
       {main, sideWithInvalidBounds}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.scene.recordingLayout(c.frames, c.live, Date{1}), std::nullopt) << c.what;
  }
}

TEST(Scene, LayoutMatchesWithinTolerance) {
  struct Case {
    std::vector<Rect> a;
    std::vector<Rect> b;
    double tolerance;
    bool matches;
  };
  const Rect r{0, 0, 100, 100};
  const Rect nudged{0.5, 0, 100, 100};
  // A difference equal to the tolerance still matches: 0.5 passes at 0.5 and fails at 0.4. The
  // tolerance must be finite and not negative, though −0.0 is allowed. Lists must have the same
  // length, and any invalid frame, such as zero width or NaN, fails at every tolerance.
  const Case cases[] = {
      {{}, {}, 0, true},
      {{r}, {r}, -0.0, true},
      {{r}, {nudged}, 0.5, true},
      {{r}, {nudged}, 0.4, false},
      {{r, nudged}, {nudged, r}, 0.5, true},
      {{r}, {r}, -1, false},
      {{r}, {r}, kNaN, false},
      {{r}, {r}, kInf, false},
      {{r}, {r, r}, 1, false},
      {{Rect{0, 0, 0, 100}}, {Rect{0, 0, 0, 100}}, 1, false},
      {{Rect{kNaN, 0, 1, 1}}, {Rect{0, 0, 1, 1}}, 1e300, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scene::layoutMatches(c.a, c.b, c.tolerance), c.matches)
        << c.a.size() << " against " << c.b.size() << " frames, tolerance " << c.tolerance;
  }
}

TEST(Scene, JsonWritesPresentMembersInFieldOrder) {
  // The leading nullopt member is absent, so it must be left out of the JSON below.
  SavedWindow full{std::nullopt,
                   WindowSnapshot{"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png", 10, 20, Date{5.5}},
                   kFirstId,
                   "com.apple.Terminal",
                   "Terminal",
                   "main-window",
                   "zsh",
                   "main",
                   Rect{0, 0, 100, 100}};
  const Scene scene{kSceneId, "Work",       Date{100.25}, {display("main", {0, 0, 10, 10})},
                    {full},   std::nullopt, std::nullopt};
  // Members appear in field order with absent optionals left out, and numbers print without
  // trailing zeros, such as 100.25 and 0.
  EXPECT_EQ(toJson(scene),
            R"({"id":"5B0C7E52-2B7A-4E0D-9F43-7C1D2E3F4A5B","name":"Work","updated":100.25,)"
            R"("displays":[{"id":"main","name":"Display main","bounds":{"x":0,"y":0,"width":10,"height":10},)"
            R"("usable":{"x":0,"y":0,"width":10,"height":10}}],)"
            R"("windows":[{"snapshot":{"filename":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.png","width":10,)"
            R"("height":20,"captured":5.5},"id":"11111111-1111-4111-8111-111111111111",)"
            R"("bundleID":"com.apple.Terminal","appName":"Terminal","identifier":"main-window","title":"zsh",)"
            R"("displayID":"main","frame":{"x":0,"y":0,"width":100,"height":100}}]})");
  // Round trips must work both without a wallpaper and with one.
  EXPECT_EQ(fromJson<Scene>(toJson(scene)), scene);
  const Scene withWallpaper = sceneOn({}, {full});
  EXPECT_EQ(fromJson<Scene>(toJson(withWallpaper)), withWallpaper);
}

TEST(Scene, JsonReadsAbsentOrNullOptionalsAndRefusesWrongTypes) {
  const std::string frame = R"("frame":{"x":0,"y":0,"width":1,"height":1})";
  const std::string bare = R"({"id":"11111111-1111-4111-8111-111111111111","bundleID":"b","appName":"a",)"
                           R"("title":"t","displayID":"d",)" +
                           frame + "}";
  const SavedWindow expected(kFirstId, "b", "a", std::nullopt, "t", "d", Rect{0, 0, 1, 1});
  // A window needs only its required members. Explicit nulls for optional members and unknown
  // members such as extra are accepted.
  EXPECT_EQ(fromJson<SavedWindow>(bare), expected);
  EXPECT_EQ(
      fromJson<SavedWindow>(R"({"browser":null,"snapshot":null,"identifier":null,"extra":true,)" + bare.substr(1)),
      expected);

  // The lowercase scene id parses to the same Uuid as the uppercase constant.
  const std::string scene = R"({"id":"5b0c7e52-2b7a-4e0d-9f43-7c1d2e3f4a5b","name":"","updated":1,)"
                            R"("displays":[],"windows":[)";
  EXPECT_EQ(fromJson<Scene>(scene + bare + "]}").id, kSceneId);
  // Each bad window follows a good one and must fail the whole scene. The bad windows are a string
  // where browser state belongs, a snapshot without its captured date, a numeric identifier, and
  // an id without hyphens.
  for (const std::string& badWindow :
       {R"({"browser":"tabs",)" + bare.substr(1),
        R"({"snapshot":{"filename":"x","width":1,"height":1},)" + bare.substr(1),
        R"({"identifier":7,)" + bare.substr(1), R"({"id":"11111111111141118111111111111111",)" + bare.substr(45)}) {
    EXPECT_THROW(fromJson<Scene>(scene + bare + "," + badWindow + "]}"), JsonError) << badWindow;
  }
  // A scene without updated fails even when every other member is present.
  EXPECT_THROW(fromJson<Scene>(R"({"id":"5B0C7E52-2B7A-4E0D-9F43-7C1D2E3F4A5B","name":"","displays":[],)"
                               R"("windows":[]})"),
               JsonError);
}

}  // namespace
}  // namespace kadrel
