/*
 * Tests LocalCommandRouter, which answers list, status, select and restore requests by calling a
 * LocalCommandTarget. FakeApplication takes the target's place: it serves fixed scenes and a
 * status the test sets, notes each call's thread, and parks each restore on a timer until it is
 * cancelled. The fixture polls the router's io_context by hand, so a test can start a route, look
 * at the state while the restore waits, then finish it and settle. Cases cover the order of
 * refusals, answers from a matching outcome, one mutation at a time, the application's lifetime,
 * and moving calls onto the main executor.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kadrel/LocalCommandRouter.hpp"

namespace kadrel {
namespace {

const Uuid kScene = *Uuid::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF");
const Uuid kOtherScene = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Each request gets a fresh random id, which the response must echo and which becomes the
// restore's operation id.
LocalCommandRequest request(LocalCommand command, std::optional<Uuid> scene = std::nullopt) {
  return LocalCommandRequest(Uuid::random(), command, scene);
}

RestoreOutcome outcomeOf(const Uuid& operation, const Uuid& scene, std::int64_t restored) {
  // The total is always 2, with `restored` of them counted one way and the rest another; the cases
  // below call 2 completed, 1 partial and 0 failed.
  return RestoreOutcome(operation, scene, 2, restored, 2 - restored, 0, true, true, false, 0, 0, true, 0, 0,
                        {"detail line"});
}

// The application side: fixed scenes, a status the test sets, and restores
// that wait until the test finishes them. Every call notes the thread it ran
// on, so that tests can see the router keeps to the main executor.
class FakeApplication : public LocalCommandTarget {
 public:
  LocalCommandStatus status;
  std::vector<LocalSceneEntry> scenes{{kScene, "Writing", {"display-1"}, 3, false, false}};
  std::vector<Uuid> selected;
  std::vector<std::pair<Uuid, Uuid>> restores;  // scene, operation
  // Mutable so that the const overrides can note their thread too.
  mutable std::vector<std::thread::id> callThreads;

  // How a waiting restore ends: its result, given the operation and scene.
  std::function<std::optional<RestoreOutcome>(const Uuid&, const Uuid&)> result =
      [](const Uuid& operation, const Uuid& scene) { return outcomeOf(operation, scene, 2); };
  // When set, restores finish by themselves after a short wait.
  bool finishesAlone = false;

  LocalCommandStatus commandStatus() const override {
    note();
    return status;
  }
  std::vector<LocalSceneEntry> sceneEntries() const override {
    note();
    return scenes;
  }
  void selectScene(Uuid scene) override {
    note();
    selected.push_back(scene);
    status.selectedSceneID = scene;
  }
  asio::awaitable<std::optional<RestoreOutcome>> restoreScene(Uuid scene, Uuid operation) override {
    note();
    restores.push_back({scene, operation});
    ++running_;
    maximumRunning_ = std::max(maximumRunning_, running_);
    asio::steady_timer gate(co_await asio::this_coro::executor);
    // The wait is 1 ms when finishesAlone is set; otherwise it is an hour that only
    // finishRestores' cancel cuts short.
    gate.expires_after(finishesAlone ? std::chrono::milliseconds(1) : std::chrono::hours(1));
    // The pointer stays in gates_ only while the coroutine is suspended on the timer, and it is
    // erased before the timer goes out of scope.
    gates_.push_back(&gate);
    std::error_code ignored;
    // redirect_error stores the operation_aborted of a cancel instead of throwing it, so a
    // cancelled gate ends the wait normally.
    co_await gate.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    std::erase(gates_, &gate);
    --running_;
    note();
    // The outcome goes into the status before returning, so a router that reads the status after
    // the wait sees it.
    status.lastRestore = result(operation, scene);
    co_return result(operation, scene);
  }

  // Lets every waiting restore go on.
  void finishRestores() {
    // cancel only queues the waits' completions. The coroutines then resume, and erase themselves
    // from gates_, later when the executor is polled, not during this loop.
    for (asio::steady_timer* gate : gates_) gate->cancel();
  }
  int maximumRunning() const { return maximumRunning_; }

 private:
  void note() const { callThreads.push_back(std::this_thread::get_id()); }

  std::vector<asio::steady_timer*> gates_;
  int running_ = 0;
  int maximumRunning_ = 0;
};

// One main executor on the test's thread, driven by hand so that a test can
// look at the world while a restore waits.
class LocalCommandRouterTest : public ::testing::Test {
 protected:
  using Answer = std::shared_ptr<std::optional<LocalCommandResponse>>;

  // Starts routing `r` and runs the main executor until it has nothing ready;
  // the answer is in the slot unless the route still waits.
  Answer start(const LocalCommandRequest& r) {
    // The slot is shared with the completion handler, which runs after start has returned when the
    // route waits.
    auto answer = std::make_shared<std::optional<LocalCommandResponse>>();
    asio::co_spawn(main, router->route(r), [answer](std::exception_ptr error, LocalCommandResponse response) {
      // A route that throws rethrows here, inside poll, so the exception reaches the test instead
      // of being lost.
      if (error) std::rethrow_exception(error);
      *answer = std::move(response);
    });
    settle();
    return answer;
  }

  LocalCommandResponse route(const LocalCommandRequest& r) {
    const Answer answer = start(r);
    EXPECT_TRUE(answer->has_value()) << "the route is still waiting";
    return answer->value_or(LocalCommandResponse());
  }

  void settle() {
    for (int round = 0; round < 1'000; ++round) {
      // restart is needed because an io_context that ran out of work stays stopped, and poll would
      // then do nothing.
      main.restart();
      // A round that runs no handler means nothing is ready; a waiting restore's hour-long timer
      // does not count as ready.
      if (main.poll() == 0) return;
    }
    // A thousand busy rounds are taken to mean that handlers keep scheduling each other without
    // end.
    FAIL() << "the main executor never ran dry";
  }

  static LocalCommandResponse answer(const LocalCommandRequest& r, bool ok,
                                     std::optional<LocalCommandError::Code> error,
                                     std::optional<LocalCommandStatus> status,
                                     std::optional<std::vector<LocalSceneEntry>> scenes = std::nullopt,
                                     std::optional<RestoreOutcome> outcome = std::nullopt) {
    // The arguments follow the response's order: id, ok, error, scenes, status, outcome.
    return LocalCommandResponse(r.id, ok, error ? std::optional(LocalCommandError(*error)) : std::nullopt,
                                std::move(scenes), std::move(status), std::move(outcome));
  }

  // Declared first, so it is built before the router that takes its executor and destroyed after
  // it.
  asio::io_context main;
  std::shared_ptr<FakeApplication> app = std::make_shared<FakeApplication>();
  std::unique_ptr<LocalCommandRouter> router = std::make_unique<LocalCommandRouter>(app, main.get_executor());
};

TEST_F(LocalCommandRouterTest, ListAndStatusAreAnsweredWhateverTheApplicationIsDoing) {
  // List and status succeed under every combination of busy and editing, each carrying the status
  // as read.
  for (const auto& [busy, editing] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    app->status.busy = busy;
    app->status.editing = editing;
    const LocalCommandRequest list = request(LocalCommand::list);
    EXPECT_EQ(route(list), answer(list, true, std::nullopt, app->status, app->scenes));
    const LocalCommandRequest status = request(LocalCommand::status);
    EXPECT_EQ(route(status), answer(status, true, std::nullopt, app->status));
  }
}

TEST_F(LocalCommandRouterTest, RefusesSelectAndRestoreWithTheStatusReadFirst) {
  struct Case {
    bool busy;
    bool editing;
    Uuid scene;
    LocalCommandError::Code error;
  };
  // Busy outranks editing, and editing outranks a missing scene: kOtherScene while editing still
  // gives editing.
  const std::vector<Case> cases{
      {true, false, kScene, LocalCommandError::busy},
      {true, true, kScene, LocalCommandError::busy},
      {false, true, kScene, LocalCommandError::editing},
      {false, true, kOtherScene, LocalCommandError::editing},
      {false, false, kOtherScene, LocalCommandError::sceneNotFound},
  };
  for (const Case& c : cases) {
    app->status.busy = c.busy;
    app->status.editing = c.editing;
    for (const LocalCommand command : {LocalCommand::select, LocalCommand::restore}) {
      const LocalCommandRequest r = request(command, c.scene);
      EXPECT_EQ(route(r), answer(r, false, c.error, app->status)) << c.error;
    }
  }
  // No refused command reached the application.
  EXPECT_TRUE(app->selected.empty());
  EXPECT_TRUE(app->restores.empty());
}

TEST_F(LocalCommandRouterTest, SelectAnswersWithTheStatusAfterTheChange) {
  const LocalCommandRequest select = request(LocalCommand::select, kScene);
  const LocalCommandResponse response = route(select);
  EXPECT_EQ(app->selected, std::vector{kScene});
  ASSERT_TRUE(response.status);
  EXPECT_EQ(response.status->selectedSceneID, kScene);
  EXPECT_EQ(response, answer(select, true, std::nullopt, app->status));
}

TEST_F(LocalCommandRouterTest, RestoreIsAnsweredFromAMatchingOutcomeOnly) {
  struct Case {
    const char* name;
    std::function<std::optional<RestoreOutcome>(const Uuid&, const Uuid&)> result;
    bool ok;
    bool hasOutcome;
  };
  // Only a completed outcome answers ok. Partial and failed outcomes are returned with ok false.
  // An outcome for another operation or scene counts as none and gives restoreUnavailable.
  const std::vector<Case> cases{
      {"completed", [](const Uuid& op, const Uuid& scene) { return outcomeOf(op, scene, 2); }, true, true},
      {"partial", [](const Uuid& op, const Uuid& scene) { return outcomeOf(op, scene, 1); }, false, true},
      {"failed", [](const Uuid& op, const Uuid& scene) { return outcomeOf(op, scene, 0); }, false, true},
      {"no result", [](const Uuid&, const Uuid&) { return std::optional<RestoreOutcome>(); }, false, false},
      {"another operation", [](const Uuid&, const Uuid& scene) { return outcomeOf(Uuid::random(), scene, 2); }, false,
       false},
      {"another scene", [](const Uuid& op, const Uuid&) { return outcomeOf(op, kOtherScene, 2); }, false, false},
  };
  for (const Case& c : cases) {
    app->result = c.result;
    const LocalCommandRequest restore = request(LocalCommand::restore, kScene);
    const Answer pending = start(restore);
    // The fake's gate waits an hour, so the route is still pending after settling.
    ASSERT_FALSE(pending->has_value()) << c.name;
    // The router hands the application the request's own id as the operation id.
    ASSERT_EQ(app->restores.back(), std::pair(kScene, restore.id)) << c.name;
    app->finishRestores();
    settle();
    ASSERT_TRUE(pending->has_value()) << c.name;
    // The status is read again after the wait: the fake records the outcome in it.
    const LocalCommandResponse expected =
        c.hasOutcome ? answer(restore, c.ok, std::nullopt, app->status, std::nullopt, c.result(restore.id, kScene))
                     : answer(restore, false, LocalCommandError::restoreUnavailable, app->status);
    EXPECT_EQ(**pending, expected) << c.name;
    if (c.hasOutcome) {
      EXPECT_EQ((*pending)->outcome->details, std::vector<std::string>{"detail line"}) << c.name;
    }
  }
}

TEST_F(LocalCommandRouterTest, OneSelectOrRestoreAtATime) {
  const LocalCommandRequest first = request(LocalCommand::restore, kScene);
  const Answer firstAnswer = start(first);
  ASSERT_FALSE(firstAnswer->has_value());

  const LocalCommandRequest second = request(LocalCommand::restore, kScene);
  // While the first restore waits, a second restore or a select is refused as busy and never
  // reaches the application, but list and status still answer.
  EXPECT_EQ(route(second), answer(second, false, LocalCommandError::busy, app->status));
  const LocalCommandRequest select = request(LocalCommand::select, kScene);
  EXPECT_EQ(route(select), answer(select, false, LocalCommandError::busy, app->status));
  EXPECT_TRUE(route(request(LocalCommand::list)).ok);
  EXPECT_TRUE(route(request(LocalCommand::status)).ok);
  EXPECT_EQ(app->restores.size(), 1u);
  EXPECT_TRUE(app->selected.empty());

  app->finishRestores();
  settle();
  ASSERT_TRUE(firstAnswer->has_value());
  EXPECT_TRUE((*firstAnswer)->ok);

  // Once the first restore has answered, a new one is accepted.
  const Answer third = start(request(LocalCommand::restore, kScene));
  EXPECT_EQ(app->restores.size(), 2u);
  app->finishRestores();
  settle();
  ASSERT_TRUE(third->has_value());
  EXPECT_TRUE((*third)->ok);
}

TEST_F(LocalCommandRouterTest, AReleasedApplicationIsNeverCalledAgain) {
  const std::weak_ptr<FakeApplication> watched = app;
  app.reset();
  ASSERT_TRUE(watched.expired());
  for (const LocalCommand command :
       {LocalCommand::list, LocalCommand::status, LocalCommand::select, LocalCommand::restore}) {
    const bool needsScene = command == LocalCommand::select || command == LocalCommand::restore;
    const LocalCommandRequest r = request(command, needsScene ? std::optional(kScene) : std::nullopt);
    // With the application gone, every command fails with restoreUnavailable and carries no
    // status, the read-only ones included.
    EXPECT_EQ(route(r), answer(r, false, LocalCommandError::restoreUnavailable, std::nullopt));
  }
}

TEST_F(LocalCommandRouterTest, AWaitingRestoreKeepsTheApplicationAndOutlivesTheRouter) {
  const LocalCommandRequest restore = request(LocalCommand::restore, kScene);
  const Answer pending = start(restore);
  const std::weak_ptr<FakeApplication> watched = app;
  FakeApplication* const application = app.get();
  // Drops the test's own references to both, so from here the waiting route is what keeps the
  // application alive.
  app.reset();
  router.reset();
  ASSERT_FALSE(watched.expired()) << "the route holds the application while it waits";

  application->finishRestores();
  settle();
  ASSERT_TRUE(pending->has_value());
  EXPECT_TRUE((*pending)->ok);
  EXPECT_TRUE(watched.expired()) << "and lets it go once answered";
}

// Requests arrive from a transport's own threads while the application's
// main thread runs its executor; the router moves every call to the
// application onto that thread. Run under ThreadSanitizer as well.
TEST_F(LocalCommandRouterTest, RoutesFromOtherThreadsOntoTheMainExecutor) {
  // Restores end by themselves after 1 ms, since no test code runs between polls to cancel them.
  app->finishesAlone = true;
  asio::thread_pool transport(2);
  std::vector<std::future<LocalCommandResponse>> answers;
  std::vector<LocalCommandRequest> requests;
  for (int i = 0; i < 40; ++i) {
    const LocalCommand command =
        std::array{LocalCommand::restore, LocalCommand::list, LocalCommand::select, LocalCommand::status}[i % 4];
    const bool needsScene = command == LocalCommand::select || command == LocalCommand::restore;
    requests.push_back(request(command, needsScene ? std::optional(kScene) : std::nullopt));
  }
  for (const LocalCommandRequest& r : requests) {
    // Each route starts on a transport thread, and its answer arrives through a future.
    answers.push_back(asio::co_spawn(transport, router->route(r), asio::use_future));
  }

  // Without the guard, the io_context would stop as soon as it ran dry, and run_for would then
  // return at once.
  const auto work = asio::make_work_guard(main);
  // The 30-second deadline turns a hang into a failed assertion.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto allAnswered = [&] {
    return std::all_of(answers.begin(), answers.end(), [](const std::future<LocalCommandResponse>& f) {
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  };
  while (!allAnswered() && std::chrono::steady_clock::now() < deadline) main.run_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(allAnswered());
  transport.join();

  for (std::size_t i = 0; i < answers.size(); ++i) {
    const LocalCommandResponse response = answers[i].get();
    EXPECT_EQ(response.id, requests[i].id);
    const bool mutation = requests[i].command == LocalCommand::select || requests[i].command == LocalCommand::restore;
    if (!mutation || response.ok) continue;
    // A select or restore that failed must have failed only as busy, because another restore was
    // running.
    EXPECT_EQ(response.error, LocalCommandError(LocalCommandError::busy));
  }
  // At most one restore ran at any time.
  EXPECT_EQ(app->maximumRunning(), 1);
  EXPECT_FALSE(app->restores.empty());
  // Every call into the application ran on this thread, the one that runs main, including the
  // resume after each restore's wait.
  for (const std::thread::id thread : app->callThreads) EXPECT_EQ(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace kadrel
