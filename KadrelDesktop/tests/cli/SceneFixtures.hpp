#pragma once
// Small scenes for the command line's tests.

#include <optional>
#include <string>

#include "kadrel/Scene.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel::cli_test {

// A scene with one 1000×500 display "D1" and one window on it.
inline Scene sceneNamed(const std::string& name, std::optional<WindowSnapshot> picture = std::nullopt) {
  SavedWindow window(Uuid::random(), "org.example.Terminal", "Terminal", std::nullopt, "bash", "D1",
                     Rect{100, 100, 400, 200});
  window.snapshot = std::move(picture);
  return Scene{
      Uuid::random(), name,         Date{800'000'000}, {Display{"D1", "Main", {0, 0, 1000, 500}, {0, 0, 1000, 500}}},
      {window},       std::nullopt, std::nullopt};
}

}  // namespace kadrel::cli_test
