#include "kadrel/LocalCommandRouter.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

namespace kadrel {

struct LocalCommandRouter::State {
  std::weak_ptr<LocalCommandTarget> target;
  asio::any_io_executor main;
  // True while a select or restore of this router runs; only read and
  // written on `main`, so it needs no lock.
  bool mutationInProgress = false;
};

namespace {

// Holds the mutation flag for one select or restore. Clearing it in a
// destructor means a restore whose coroutine is destroyed before it resumes
// (its executor shut down, say) cannot leave the router busy for good.
class MutationScope {
 public:
  explicit MutationScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~MutationScope() { flag_ = false; }
  MutationScope(const MutationScope&) = delete;
  MutationScope& operator=(const MutationScope&) = delete;

 private:
  bool& flag_;
};

LocalCommandResponse refusal(const LocalCommandRequest& request, LocalCommandError::Code code,
                             std::optional<LocalCommandStatus> status) {
  return LocalCommandResponse(request.id, false, LocalCommandError(code), std::nullopt, std::move(status),
                              std::nullopt);
}

bool hasScene(const std::vector<LocalSceneEntry>& entries, const Uuid& scene) {
  return std::any_of(entries.begin(), entries.end(), [&](const LocalSceneEntry& entry) { return entry.id == scene; });
}

}  // namespace

LocalCommandRouter::LocalCommandRouter(std::weak_ptr<LocalCommandTarget> target, asio::any_io_executor mainExecutor)
    : state_(std::make_shared<State>(State{std::move(target), std::move(mainExecutor)})) {}

asio::awaitable<LocalCommandResponse> LocalCommandRouter::route(LocalCommandRequest request) const {
  // A coroutine of its own on the main executor; the caller resumes on its
  // own executor once the answer is there.
  co_return co_await asio::co_spawn(state_->main, routeOnMain(state_, std::move(request)), asio::use_awaitable);
}

asio::awaitable<LocalCommandResponse> LocalCommandRouter::routeOnMain(std::shared_ptr<State> state,
                                                                      LocalCommandRequest request) {
  // Kept for the whole call, across the restore, until the answer is built.
  const std::shared_ptr<LocalCommandTarget> target = state->target.lock();
  if (!target) co_return refusal(request, LocalCommandError::restoreUnavailable, std::nullopt);

  LocalCommandStatus status = target->commandStatus();
  switch (request.command) {
    case LocalCommand::list:
      co_return LocalCommandResponse(request.id, true, std::nullopt, target->sceneEntries(), std::move(status),
                                     std::nullopt);
    case LocalCommand::status:
      co_return LocalCommandResponse(request.id, true, std::nullopt, std::nullopt, std::move(status), std::nullopt);
    case LocalCommand::select:
    case LocalCommand::restore: break;
  }

  if (state->mutationInProgress || status.busy) co_return refusal(request, LocalCommandError::busy, std::move(status));
  if (status.editing) co_return refusal(request, LocalCommandError::editing, std::move(status));
  if (!request.sceneID || !hasScene(target->sceneEntries(), *request.sceneID)) {
    co_return refusal(request, LocalCommandError::sceneNotFound, std::move(status));
  }
  const Uuid scene = *request.sceneID;
  const MutationScope mutation(state->mutationInProgress);

  if (request.command == LocalCommand::select) {
    target->selectScene(scene);
    co_return LocalCommandResponse(request.id, true, std::nullopt, std::nullopt, target->commandStatus(), std::nullopt);
  }

  std::optional<RestoreOutcome> outcome = co_await target->restoreScene(scene, request.id);
  if (!outcome || outcome->operationID != request.id || outcome->sceneID != scene) {
    co_return refusal(request, LocalCommandError::restoreUnavailable, target->commandStatus());
  }
  const bool completed = outcome->state == RestoreState::completed;
  co_return LocalCommandResponse(request.id, completed, std::nullopt, std::nullopt, target->commandStatus(),
                                 std::move(outcome));
}

}  // namespace kadrel
