/*
 * Keeps one picture per scene id, drawing each on the worker pool and storing it back on the
 * executor. refresh drops entries for scenes no longer listed and starts a drawing for each new or
 * changed scene. find gives a picture only when it was drawn from the exact scene asked about. The
 * state is shared with the drawing coroutines, so a late drawing can still check its entry.
 */
#include "app/StripPreviews.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <utility>

#include "drawing/ScenePicture.hpp"

namespace kadrel::desktop {

struct StripPreviews::State {
  struct Entry {
    Scene scene;                               // what the picture shows, or is being drawn from
    std::shared_ptr<cairo_surface_t> picture;  // of `scene` once ready
  };
  std::map<Uuid, Entry> entries;
};

namespace {

std::shared_ptr<cairo_surface_t> draw(const Scene& scene, const std::filesystem::path& storesBase) {
  std::shared_ptr<cairo_surface_t> picture(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, StripPreviews::width, StripPreviews::height),
      &cairo_surface_destroy);
  const Context context(cairo_create(picture.get()));
  setColour(context.get(), 0x202124);
  cairo_paint(context.get());
  if (const std::optional<Rect> area = sceneArea(scene)) {
    // The scene's area is fitted by its tighter side and centred: for a 200 by 100 picture, a 1920
    // by 1080 area scales by 100/1080 to about 178 by 100, about 11 pixels in from each side. A
    // scene with no area keeps the plain background.
    const double scale = std::min(StripPreviews::width / area->width, StripPreviews::height / area->height);
    const double width = area->width * scale;
    const double height = area->height * scale;
    drawScene(context.get(), scene, storesBase,
              Rect{(StripPreviews::width - width) / 2, (StripPreviews::height - height) / 2, width, height});
  }
  cairo_surface_flush(picture.get());
  return picture;
}

asio::awaitable<void> drawOnWorkers(std::shared_ptr<StripPreviews::State> state, Workers& workers, Scene scene,
                                    std::filesystem::path storesBase, std::function<void()> ready) {
  std::shared_ptr<cairo_surface_t> picture;
  try {
    asio::awaitable<std::shared_ptr<cairo_surface_t>> drawing =
        workers.run([scene, storesBase] { return draw(scene, storesBase); });
    picture = co_await std::move(drawing);
  } catch (const std::exception&) {
    co_return;  // the card keeps its placeholder
  }
  const auto entry = state->entries.find(scene.id);
  // A scene changed or deleted meanwhile has another drawing coming, or none.
  if (entry == state->entries.end() || !(entry->second.scene == scene)) co_return;
  // ready is called only when a picture has been stored for the scene as it is now.
  entry->second.picture = std::move(picture);
  if (ready) ready();
}

}  // namespace

StripPreviews::StripPreviews(asio::any_io_executor executor, Workers& workers, std::filesystem::path storesBase)
    : executor_(std::move(executor)),
      workers_(workers),
      storesBase_(std::move(storesBase)),
      state_(std::make_shared<State>()) {}

StripPreviews::~StripPreviews() = default;

void StripPreviews::refresh(const std::vector<Scene>& scenes, std::function<void()> ready) {
  // Removing the entries of unlisted scenes also makes their pending drawings find no entry, so
  // those drawings store nothing.
  std::erase_if(state_->entries, [&](const auto& entry) {
    return std::none_of(scenes.begin(), scenes.end(), [&](const Scene& scene) { return scene.id == entry.first; });
  });
  for (const Scene& scene : scenes) {
    const auto entry = state_->entries.find(scene.id);
    if (entry != state_->entries.end() && entry->second.scene == scene) continue;
    // A changed scene loses its old picture at once, so find gives nullptr until the new drawing
    // lands; any earlier drawing of the old version is thrown away when it finishes.
    state_->entries[scene.id] = State::Entry{scene, nullptr};
    asio::co_spawn(executor_, drawOnWorkers(state_, workers_, scene, storesBase_, ready), asio::detached);
  }
}

cairo_surface_t* StripPreviews::find(const Scene& scene) const {
  const auto entry = state_->entries.find(scene.id);
  if (entry == state_->entries.end() || !(entry->second.scene == scene)) return nullptr;
  return entry->second.picture.get();
}

}  // namespace kadrel::desktop
