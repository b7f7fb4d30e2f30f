// Uses a little of every layer through the public headers only: records and
// their JSON, the scene store's files, the text rules behind scene names, and
// the socket's path from KadrelIPC.
#include <kadrel/KadrelCore.hpp>
#include <kadrel/KadrelIPC.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main() {
  using namespace kadrel;
  static_assert(Version::major == KADREL_VERSION_MAJOR && Version::minor == KADREL_VERSION_MINOR);

  std::string pattern = (std::filesystem::temp_directory_path() / "kadrel-consumer-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;

  const Rect area{0, 0, 1440, 900};
  const SavedWindow window(Uuid::random(), "com.apple.Terminal", "Terminal", std::nullopt, "zsh", "main",
                           Rect{10, 10, 400, 300});
  const Scene scene{Uuid::random(), "Caf\u00e9", Date::now(), {Display{"main", "Built-in", area, area}},
                    {window},       std::nullopt};
  const SceneStore store(folder / "Scenes");
  store.save({scene});
  const bool same = store.load().scenes == std::vector<Scene>{scene} && fromJson<Scene>(toJson(scene)) == scene;
  std::filesystem::remove_all(folder);

  std::printf("consumer: Kadrel %s saved and read back a scene: %s; the browser socket would be %s\n",
              std::string(Version::string).c_str(), same ? "same" : "DIFFERENT", LocalSocket::path().c_str());
  return same ? 0 : 1;
}
