#pragma once
// A small pool of threads for the application's slow work: picture encoding
// and files written, scene saves, pictures decoded. The main loop hands a job
// over with `run` and awaits its result, so it stays free to answer the
// sockets and follow the window system meanwhile; the result (or the job's
// exception) comes back on the awaiting coroutine's executor, the main loop.
//
// A job must not touch the window system or anything else of the main loop;
// it gets copies or owns what it works on. The pool's threads run at a lower
// priority than the loop, and are joined when Workers goes away, after the
// jobs already handed over have finished.

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <latch>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/ThreadPriority.hpp"

namespace kadrel::desktop {

class Workers {
 public:
  explicit Workers(std::size_t threads = 2) : pool_(threads) { yieldToTheLoop(threads); }
  ~Workers() { pool_.join(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs `job` on the pool; resumes the caller on its own executor.
  template <class Job>
  asio::awaitable<std::invoke_result_t<Job&>> run(Job job) {
    using Result = std::invoke_result_t<Job&>;
    return asio::co_spawn(
        pool_.get_executor(), [job = std::move(job)]() mutable -> asio::awaitable<Result> { co_return job(); },
        asio::use_awaitable);
  }

  // Runs `job` on the pool, awaited by nobody; it reports on its own.
  template <class Job>
  void post(Job job) {
    asio::post(pool_, std::move(job));
  }

 private:
  // Lowers every pool thread's priority, so that on a busy machine the main
  // loop (and the window server) get the processor first when they wake: a
  // recording keeps both workers busy for a while, and the loop's answers
  // must not wait behind it. Each thread takes one job and holds it until
  // all have one.
  void yieldToTheLoop(std::size_t threads) {
    // Shared: a thread may still be inside its wait after this returns.
    const auto started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads) + 1);
    for (std::size_t i = 0; i < threads; ++i) {
      asio::post(pool_, [started] {
        platform::lowerThisThreadsPriority();
        started->arrive_and_wait();
      });
    }
    started->arrive_and_wait();
  }

  asio::thread_pool pool_;
};

}  // namespace kadrel::desktop
