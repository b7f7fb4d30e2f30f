// The browser socket is private to the user from the moment it exists, and
// a listener that cannot make it loses nothing of what was there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "kadrel/LocalSocket.hpp"
#include "kadrel/testing/SafeWrites.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using testing::Sandbox;

TEST(FileSafety, BrowserSocket) {
  // The base is the user's home; an earlier listener left its socket file.
  const testing::SafeWriter writer{
      {*testing::kApplicationSupport.begin()},
      [](const Sandbox& sandbox) {
        ::setenv("HOME", sandbox.base.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::close(LocalSocket::listenForBrowser());
      },
      [](const Sandbox&) {
        ::close(LocalSocket::listenForBrowser());
        return std::set<fs::path>{LocalSocket::path()};
      },
      false,
  };
  for (const auto& [fault, problems] : testing::safeWriteProblems(writer)) EXPECT_EQ(problems, "") << fault;
}

}  // namespace
}  // namespace kadrel
