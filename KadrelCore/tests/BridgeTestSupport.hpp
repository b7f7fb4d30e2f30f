#pragma once

// Shared by the extension verification and bridge installer tests: writing
// files, copies of the built application bundle, and naming how a check ended.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "kadrel/InstallationError.hpp"
#include "kadrel/Json.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::bridge_test {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline mode_t modeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 0777;
}

// The bundle the build assembles, copied so that a test may damage it. The
// extension's scripts are added when the build's extension/ has none yet.
inline void copyBuiltBundle(const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy(KADREL_BUNDLE_DIR, to, fs::copy_options::recursive);
  const fs::path extension = to / "Contents/Resources/ChromeExtension";
  for (const char* script : {"worker.js", "engine.js"}) {
    if (!fs::exists(extension / script)) writeFile(extension / script, "// stand-in\n");
  }
}

// How a check ended, as a test can compare it: "passes", an installation
// error's message, "JsonError", or the platform error's code.
inline std::string outcomeOf(const std::function<void()>& check) {
  try {
    check();
  } catch (const InstallationError& error) {
    return std::string(error.errorDescription());
  } catch (const JsonError&) {
    return "JsonError";
  } catch (const std::system_error& error) {
    return std::string(error.code().category().name()) + " " + std::to_string(error.code().value());
  }
  return "passes";
}

inline std::string messageOf(InstallationError::Code code) {
  return std::string(InstallationError(code).errorDescription());
}

inline std::string errnoOutcome(int error) {
  return std::string(std::generic_category().name()) + " " + std::to_string(error);
}

}  // namespace kadrel::bridge_test
