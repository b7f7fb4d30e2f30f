// The global shortcuts of kadrel-desktop, pressed with xdotool on a private
// X server with openbox, as a person presses them.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kadrel/desktop/testing/ClientWindow.hpp>
#include <kadrel/desktop/testing/XServer.hpp>
#include <kadrel/desktop/testing/Xdotool.hpp>
#include <kadrel/testing/TemporaryHome.hpp>

#include "DesktopProcess.hpp"
#include "x11/X11WindowSystem.hpp"

namespace kadrel::desktop::testing {
namespace {

class Shortcuts : public ::testing::Test {
 protected:
  bool minimized(std::uint32_t id) {
    view.dispatchPending([](Change) {});
    for (const WindowInfo& info : view.windows()) {
      if (info.id == id) return info.minimized;
    }
    return false;
  }

  LocalSceneEntry create(const DesktopProcess& app, std::string name) {
    const ManagementResponse response =
        app.manage(ManagementRequest::create(std::move(name), std::vector<std::string>{"KADREL-LEFT"}));
    EXPECT_TRUE(response.ok) << response.error.value_or("");
    return response.scene.value_or(LocalSceneEntry{});
  }

  using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

  // Another program's grab of `key` with `modifiers`, held while the
  // connection it gives lives.
  Connection holdKey(char key, std::uint16_t modifiers) {
    Connection other(xcb_connect(server.display().c_str(), nullptr), &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other.get())).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other.get());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, static_cast<xcb_keysym_t>(key));
    xcb_key_symbols_free(symbols);
    if (codes == nullptr) throw std::runtime_error(std::string("no key for ") + key);
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_generic_error_t* error = xcb_request_check(
        other.get(),
        xcb_grab_key_checked(other.get(), 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error != nullptr) {
      std::free(error);
      throw std::runtime_error(std::string("cannot grab ") + key);
    }
    return other;
  }

  // Moves `keysym` off the keys that carry it onto a key that carried
  // nothing, as another keyboard layout would.
  void moveKey(xcb_keysym_t keysym) {
    const Connection other(xcb_connect(server.display().c_str(), nullptr), &xcb_disconnect);
    const xcb_setup_t* setup = xcb_get_setup(other.get());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(
            other.get(), xcb_get_keyboard_mapping(other.get(), setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr),
        &std::free);
    if (!reply) throw std::runtime_error("cannot read the keyboard mapping");
    const int perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    std::vector<xcb_keysym_t> mapping(keysyms, keysyms + count * perKey);
    std::optional<int> spare;
    for (int key = 0; key < count; ++key) {
      const auto first = mapping.begin() + key * perKey;
      if (!spare && std::all_of(first, first + perKey, [](xcb_keysym_t k) { return k == XCB_NO_SYMBOL; })) spare = key;
      std::replace(first, first + perKey, keysym, xcb_keysym_t{XCB_NO_SYMBOL});
    }
    if (!spare) throw std::runtime_error("no spare key");
    mapping[*spare * perKey] = keysym;
    xcb_generic_error_t* error = xcb_request_check(
        other.get(),
        xcb_change_keyboard_mapping_checked(other.get(), static_cast<std::uint8_t>(count), setup->min_keycode,
                                            static_cast<std::uint8_t>(perKey), mapping.data()));
    if (error != nullptr) {
      std::free(error);
      throw std::runtime_error("cannot change the keyboard mapping");
    }
  }

  static std::optional<Uuid> selected(const DesktopProcess& app) {
    return app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).status->selectedSceneID;
  }

  kadrel::testing::TemporaryHome home;
  XServer server;
  x11::X11WindowSystem view{server.display()};
};

TEST_F(Shortcuts, SuperAltDigitSelectsTheSceneAtThatPlaceAndSuperAltZTakesTheSwitchBack) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  create(app, "First");
  const LocalSceneEntry second = create(app, "Second");
  const Launched stranger = server.open({.executable = "xclock", .geometry = "150x150+900+300", .title = "stranger"});

  // With Caps Lock on too: the grab covers it.
  typeKeys(server, {"Caps_Lock", "super+alt+2", "Caps_Lock"});
  EXPECT_TRUE(waitUntil([&] { return selected(app) == second.id; }));
  EXPECT_TRUE(waitUntil([&] { return minimized(stranger.window); }));
  ASSERT_TRUE(
      waitUntil([&] { return !app.command(LocalCommandRequest(Uuid::random(), LocalCommand::status)).status->busy; }));

  typeKeys(server, {"super+alt+z"});
  EXPECT_TRUE(waitUntil([&] { return !minimized(stranger.window); }));
  EXPECT_EQ(selected(app), std::nullopt);
  // A place with no scene does nothing.
  typeKeys(server, {"super+alt+9"});
  EXPECT_EQ(selected(app), std::nullopt);
}

TEST_F(Shortcuts, AShortcutAnotherProgramHoldsIsReportedAndTheOthersStillWork) {
  // Another program holds Super+Alt+2 (Mod4+Mod1 on this server).
  const Connection other = holdKey('2', XCB_MOD_MASK_4 | XCB_MOD_MASK_1);

  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const std::filesystem::path errors = home.path() / "errors.txt";
  DesktopProcess app(server.display(), true, errors);
  const LocalSceneEntry first = create(app, "First");
  create(app, "Second");

  const std::vector<std::string> notices =
      app.manage(ManagementRequest::notices()).notices.value_or(std::vector<std::string>{});
  ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
  EXPECT_NE(notices[0].find("Super+Alt+2"), std::string::npos) << notices[0];
  // Said once in the log too, among the application's other lines.
  std::ifstream logged(errors);
  int saying = 0;
  for (std::string line; std::getline(logged, line);) saying += line.find(notices[0]) != std::string::npos;
  EXPECT_EQ(saying, 1);

  typeKeys(server, {"super+alt+1"});
  EXPECT_TRUE(waitUntil([&] { return selected(app) == first.id; }));
  EXPECT_EQ(app.end(SIGTERM), 0);
}

// `kadrel reload` lets go of the keys the settings no longer name and takes
// the ones they name now; a key another program holds is said in the answer.
TEST_F(Shortcuts, AReloadTakesTheNewKeysAndLetsTheOldOnesGo) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  const LocalSceneEntry first = create(app, "First");
  const LocalSceneEntry second = create(app, "Second");

  const Connection other = holdKey('q', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);

  const std::filesystem::path folder = home.path() / ".config" / "kadrel";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "config.toml") << "[shortcuts]\nselect-2 = \"Ctrl+Alt+2\"\nundo = \"Ctrl+Alt+Q\"\n";
  const ManagementResponse reloaded = app.manage(ManagementRequest::reload());
  ASSERT_TRUE(reloaded.ok) << reloaded.error.value_or("");
  const std::vector<std::string> said = reloaded.notices.value_or(std::vector<std::string>{});
  ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
  EXPECT_NE(said[1].find("Ctrl+Alt+Q"), std::string::npos) << said[1];
  EXPECT_EQ(app.manage(ManagementRequest::notices()).notices, std::vector<std::string>{said[1]});

  typeKeys(server, {"super+alt+1"});  // still the default
  EXPECT_TRUE(waitUntil([&] { return selected(app) == first.id; }));
  typeKeys(server, {"super+alt+2"});  // no longer Kadrel's
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(selected(app), first.id);
  typeKeys(server, {"ctrl+alt+2"});
  EXPECT_TRUE(waitUntil([&] { return selected(app) == second.id; }));

  // Back to the defaults: the refusal is no longer news.
  std::filesystem::remove(folder / "config.toml");
  ASSERT_TRUE(app.manage(ManagementRequest::reload()).ok);
  EXPECT_EQ(app.manage(ManagementRequest::notices()).notices, std::vector<std::string>{});
}

// Another keyboard layout puts the digits on other keys: the shortcuts are
// taken again where their keys are now.
TEST_F(Shortcuts, AfterTheKeyboardMappingChangesTheShortcutsAreOnTheirNewKeys) {
  server.open({.executable = "xlogo", .geometry = "300x200+100+100", .title = "member"});
  const DesktopProcess app(server.display());
  const LocalSceneEntry first = create(app, "First");

  moveKey('1');
  // The application hears of the change on its own time: press until it has.
  EXPECT_TRUE(waitUntil([&] {
    typeKeys(server, {"super+alt+1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return selected(app) == first.id;
  }));
}

}  // namespace
}  // namespace kadrel::desktop::testing
