#pragma once

#include <deque>
#include <filesystem>

#include "kadrel/testing/ScopedVariable.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel::testing {

// Where the platform keeps applications' data, relative to a home folder with
// no XDG variable set: what tests expect the core's folders to be under.
#if defined(__APPLE__)
inline const std::filesystem::path kApplicationSupport = "Library/Application Support";
#else
inline const std::filesystem::path kApplicationSupport = ".local/share";
#endif

// Points $HOME at a fresh temporary folder for the life of the object, and
// unsets the XDG base-folder variables, so that everything kept under the
// user's home lands in a private place, whatever the test's environment says.
class TemporaryHome {
 public:
  TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  // <home>/kApplicationSupport.
  std::filesystem::path applicationSupport() const { return path() / kApplicationSupport; }

 private:
  TemporaryDirectory folder_;
  std::deque<ScopedVariable> variables_;  // a deque: they cannot move
};

}  // namespace kadrel::testing
