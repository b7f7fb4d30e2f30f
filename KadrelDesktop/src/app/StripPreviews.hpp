#pragma once
// The pictures on the scene strip's cards: each scene drawn as `kadrel
// preview` draws it, on the workers so the main loop never waits for the
// picture files, and kept until the scene changes. Lives on the main
// executor.

#include <asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <kadrel/Scene.hpp>

#include "app/Workers.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace kadrel::desktop {

class StripPreviews {
 public:
  // `workers` must outlive every drawing started here.
  StripPreviews(asio::any_io_executor executor, Workers& workers, std::filesystem::path storesBase);
  ~StripPreviews();
  StripPreviews(const StripPreviews&) = delete;
  StripPreviews& operator=(const StripPreviews&) = delete;

  // Starts drawing the pictures of `scenes` that are not drawn yet or whose
  // scene has changed since, and forgets the scenes not among them. `ready`
  // is called on the main executor after each picture arrives.
  void refresh(const std::vector<Scene>& scenes, std::function<void()> ready);

  // The picture of `scene` when one of this very scene is ready, `width` x
  // `height` pixels (the scene centred in it); nothing meanwhile.
  cairo_surface_t* find(const Scene& scene) const;

  static constexpr int width = 224;
  static constexpr int height = 132;

  struct State;

 private:
  asio::any_io_executor executor_;
  Workers& workers_;
  std::filesystem::path storesBase_;
  std::shared_ptr<State> state_;
};

}  // namespace kadrel::desktop
