#pragma once
// The scene commands the desktop itself offers people (global shortcuts,
// the scene strip), sent down the same paths as the command line's: a
// select is the local command router's select, an undo the management
// undo. So busy, refused and undo behave as `kadrel select` and `kadrel
// undo` do. Each answers on its own; a refusal or failure is reported as one
// sentence for people. Lives on the main executor.

#include <asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <kadrel/LocalCommandResponse.hpp>
#include <kadrel/Uuid.hpp>

namespace kadrel {
class LocalCommandRouter;
}

namespace kadrel::desktop {

class Desktop;

class SceneCommands {
 public:
  // `report` receives each refusal or failure; held weakly, `desktop` may go first.
  SceneCommands(asio::any_io_executor executor, std::weak_ptr<Desktop> desktop,
                std::function<void(const std::string&)> report);
  ~SceneCommands();
  SceneCommands(const SceneCommands&) = delete;
  SceneCommands& operator=(const SceneCommands&) = delete;

  // The scenes as `kadrel list` shows them, in its order; none once the
  // desktop is gone.
  std::vector<LocalSceneEntry> scenes() const;
  // Starts the switch to `scene`, as `kadrel select` does.
  void select(Uuid scene);
  // Takes back the last switch, as `kadrel undo` does.
  void undo();

 private:
  asio::any_io_executor executor_;
  std::weak_ptr<Desktop> desktop_;
  std::shared_ptr<const LocalCommandRouter> router_;
  std::function<void(const std::string&)> report_;
};

}  // namespace kadrel::desktop
