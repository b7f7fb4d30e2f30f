/*
 * Turns the desktop's own shortcuts and strip choices into the same requests the command line
 * makes. Each is started detached on the stored executor, so the caller never waits. Success is
 * silent, and a failure is reported as one sentence built from the response's reason.
 */
#include "app/SceneCommands.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <utility>

#include <kadrel/LocalCommandRouter.hpp>

#include "app/Desktop.hpp"

namespace kadrel::desktop {
namespace {

using Report = std::function<void(const std::string&)>;

// The router and report are held by value inside the coroutine, so they last until the answer
// arrives even if SceneCommands is gone; each request gets a fresh random id.
asio::awaitable<void> routeSelect(std::shared_ptr<const LocalCommandRouter> router, Uuid scene, Report report) {
  const LocalCommandResponse response =
      co_await router->route(LocalCommandRequest(Uuid::random(), LocalCommand::select, scene));
  if (!response.ok) report("The scene was not selected: " + response.message.value_or("no reason given"));
}

asio::awaitable<void> manageUndo(std::shared_ptr<Desktop> desktop, Report report) {
  const ManagementResponse response = co_await desktop->manage(ManagementRequest::undo());
  if (!response.ok) report("The last switch was not taken back: " + response.error.value_or("no reason given"));
}

}  // namespace

SceneCommands::SceneCommands(asio::any_io_executor executor, std::weak_ptr<Desktop> desktop, Report report)
    : executor_(executor),
      desktop_(desktop),
      router_(std::make_shared<LocalCommandRouter>(std::move(desktop), std::move(executor))),
      report_(std::move(report)) {}

SceneCommands::~SceneCommands() = default;

std::vector<LocalSceneEntry> SceneCommands::scenes() const {
  const std::shared_ptr<Desktop> desktop = desktop_.lock();
  return desktop ? desktop->sceneEntries() : std::vector<LocalSceneEntry>{};
}

// Spawned without checking the desktop, unlike undo; the router is the one that answers.
void SceneCommands::select(Uuid scene) {
  asio::co_spawn(executor_, routeSelect(router_, scene, report_), asio::detached);
}

void SceneCommands::undo() {
  // With the desktop gone, undo does nothing and reports nothing.
  if (const std::shared_ptr<Desktop> desktop = desktop_.lock())
    asio::co_spawn(executor_, manageUndo(desktop, report_), asio::detached);
}

}  // namespace kadrel::desktop
