#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel::testing {

// Points $HOME at a fresh temporary folder for the life of the object, so
// that everything kept under the user's home lands in a private place.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TemporaryDirectory folder_;
  std::optional<std::string> saved_;
};

}  // namespace kadrel::testing
