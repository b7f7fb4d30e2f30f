#pragma once

// The router of local commands and the interface the desktop application
// implements for it. Both suspend on Asio's C++20 coroutines: the application
// runs its main thread as an Asio executor and hands it to the router.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "kadrel/LocalCommandRequest.hpp"
#include "kadrel/LocalCommandResponse.hpp"
#include "kadrel/RestoreOutcome.hpp"
#include "kadrel/Uuid.hpp"

namespace kadrel {

// What the router needs of the desktop application. Every member is called on
// the application's main executor, and none throws.
class LocalCommandTarget {
 public:
  virtual ~LocalCommandTarget() = default;

  // The application's status at this moment.
  virtual LocalCommandStatus commandStatus() const = 0;

  // One entry per stored scene, in the application's order.
  virtual std::vector<LocalSceneEntry> sceneEntries() const = 0;

  // Makes `scene` the selected scene; returns when done.
  virtual void selectScene(Uuid scene) = 0;

  // Restores `scene`. The result, when there is one, is the outcome of this
  // operation: its operationID is `operationID` and its sceneID is `scene`.
  // No result when the application produced none for this request.
  virtual asio::awaitable<std::optional<RestoreOutcome>> restoreScene(Uuid scene, Uuid operationID) = 0;
};

// Turns one validated request into one response, applying the protocol's
// rules: list and status are always answered; select and restore are refused
// while the application is busy or editing, for an unknown scene, and while
// another select or restore of this router is running, so at most one runs at
// a time. The target is held weakly: the router never keeps the application
// alive, and answers restoreUnavailable once it is gone.
class LocalCommandRouter {
 public:
  // `mainExecutor` is the application's main thread: a serial executor on
  // which every call to the target and every look at the router's state
  // happens.
  LocalCommandRouter(std::weak_ptr<LocalCommandTarget> target, asio::any_io_executor mainExecutor);

  LocalCommandRouter(const LocalCommandRouter&) = delete;
  LocalCommandRouter& operator=(const LocalCommandRouter&) = delete;

  // May be awaited from any executor: the work moves to the main executor
  // and the answer comes back to the caller's. Never fails. Suspends only
  // while the target restores; the router may be dropped meanwhile, and the
  // restore is still answered.
  asio::awaitable<LocalCommandResponse> route(LocalCommandRequest request) const;

 private:
  struct State;
  static asio::awaitable<LocalCommandResponse> routeOnMain(std::shared_ptr<State> state, LocalCommandRequest request);

  std::shared_ptr<State> state_;
};

}  // namespace kadrel
