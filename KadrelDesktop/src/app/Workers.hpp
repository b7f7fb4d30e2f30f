#pragma once
// A small pool of threads for the application's slow work: picture encoding
// and files written, scene saves, pictures decoded. The main loop hands a job
// over with `run` and awaits its result, so it stays free to answer the
// sockets and follow the window system meanwhile; the result (or the job's
// exception) comes back on the awaiting coroutine's executor, the main loop.
//
// A job must not touch the window system or anything else of the main loop;
// it gets copies or owns what it works on. The pool's threads are joined when
// Workers goes away, after the jobs already handed over have finished.

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kadrel::desktop {

class Workers {
 public:
  explicit Workers(std::size_t threads = 2) : pool_(threads) {}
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
  asio::thread_pool pool_;
};

}  // namespace kadrel::desktop
