// The global shortcuts of kadrel-desktop, pressed with xdotool on a private
// X server with openbox, as a person presses them.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace kadrel::desktop::testing
