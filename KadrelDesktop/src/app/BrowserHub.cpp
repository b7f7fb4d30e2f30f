/*
 * Serves browser hosts on a local socket. An accept coroutine gives each same-user connection a
 * Link with its own blocking reader thread, which posts each decoded message, or its end, back to
 * the executor. A link must say hello with a profile within helloLimit or it is closed, and a
 * newer hello for the same profile closes the older link. send() records an Exchange in pending
 * under the request id and the link's serial, and a worker writes the request. A response from
 * that link completes the exchange, and a timer bounds the wait. Reader threads and workers never
 * touch State directly: they post back through a weak pointer.
 */
#include "app/BrowserHub.hpp"

#include <fcntl.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <kadrel/BrowserConnection.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>

#include "app/FrameServer.hpp"

namespace kadrel::desktop {

struct BrowserHub::Exchange::Timer {
  explicit Timer(asio::any_io_executor executor) : timer(std::move(executor)) {}
  asio::steady_timer timer;
};

BrowserHub::Exchange::Exchange(asio::any_io_executor executor, std::string profile, std::chrono::milliseconds limit)
    : profile_(std::move(profile)), timer_(std::make_unique<Timer>(std::move(executor))) {
  // The time limit starts counting when the exchange is made, not when answer() is awaited.
  timer_->timer.expires_after(limit);
}

BrowserHub::Exchange::~Exchange() = default;

// The first completion wins; a late response, an abandon or the timeout after it changes nothing.
// Cancelling the timer wakes a waiting answer().
void BrowserHub::Exchange::complete(std::optional<BrowserMessage> answer) {
  if (done_) return;
  done_ = true;
  answer_ = std::move(answer);
  timer_->timer.cancel();
}

void BrowserHub::Exchange::abandon() { complete(std::nullopt); }

// The timer wait ends either when the limit expires or when complete() cancels it. Both mean stop
// waiting, so its error is ignored.
asio::awaitable<std::optional<BrowserMessage>> BrowserHub::Exchange::answer() {
  if (!done_) {
    std::error_code ignored;
    co_await timer_->timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    // Marking done after a timeout makes a response that arrives later be ignored, and the answer
    // stays empty.
    done_ = true;
  }
  co_return answer_;
}

namespace {

// One accepted host: read by its own thread, known by its profile once it
// said hello.
struct Link {
  std::shared_ptr<BrowserConnection> connection;
  std::thread reader;
  // Empty until the link's hello; only links with a profile are addressed by send() and listed by
  // profiles().
  std::optional<std::string> profile;
  std::unique_ptr<asio::steady_timer> helloTimer;
};

}  // namespace

struct BrowserHub::State : std::enable_shared_from_this<BrowserHub::State> {
  State(asio::any_io_executor executor, Workers& workers, std::filesystem::path socket,
        std::chrono::milliseconds helloLimit)
      : executor(std::move(executor)), workers(workers), socket(std::move(socket)), helloLimit(helloLimit) {}

  asio::any_io_executor executor;
  Workers& workers;
  std::filesystem::path socket;
  std::chrono::milliseconds helloLimit;
  std::optional<asio::local::stream_protocol::acceptor> acceptor;
  // Keyed by serial numbers taken from nextSerial, which only grows, so a closed link's number
  // never comes back.
  std::map<std::uint64_t, Link> links;
  std::uint64_t nextSerial = 1;
  // Requests awaiting their answer, by request id, with the link they went to.
  std::multimap<std::string, std::pair<std::uint64_t, std::shared_ptr<Exchange>>> pending;
  // Set only after the acceptor opened, so stop() removes the socket path only if this hub bound
  // it.
  bool listening = false;
  bool stopped = false;
  std::function<void()> hello;

  void accepted(asio::local::stream_protocol::socket socket);
  void received(std::uint64_t serial, std::optional<BrowserMessage> message);
  void close(std::uint64_t serial);
  std::optional<std::uint64_t> linkOf(const std::string& profile) const;
  void write(const std::string& profile, BrowserMessage request, std::shared_ptr<Exchange> exchange);
};

namespace {

// Reads frames until the stream ends or a frame is not a sound message, and
// hands each result to the main loop; an absent message ends the link.
void readFrames(std::shared_ptr<BrowserConnection> connection, asio::any_io_executor executor,
                std::weak_ptr<BrowserHub::State> hub, std::uint64_t serial) {
  for (;;) {
    std::optional<BrowserMessage> message;
    try {
      const std::vector<std::uint8_t> payload = connection->read();
      BrowserMessage decoded =
          fromJson<BrowserMessage>(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
      // A message that breaks the browser-side rules throws, is caught below, and ends the link
      // like a read failure.
      decoded.validateFromBrowser();
      message = std::move(decoded);
    } catch (const std::exception&) {
      // Ended, garbage or a message that breaks a rule: the link goes.
    }
    const bool sound = message.has_value();
    // An empty message is posted too, so the main loop closes the link. If the hub is gone,
    // nothing runs.
    asio::post(executor, [hub, serial, message = std::move(message)]() mutable {
      if (const std::shared_ptr<BrowserHub::State> state = hub.lock()) state->received(serial, std::move(message));
    });
    // After a failure the thread ends; close() joins it on a worker.
    if (!sound) return;
  }
}

asio::awaitable<void> acceptHosts(std::shared_ptr<BrowserHub::State> state) {
  // The coroutine holds the state by shared pointer, keeping it alive until the loop ends.
  while (!state->stopped) {
    std::error_code error;
    asio::local::stream_protocol::socket socket =
        co_await state->acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
    // stop() closes the acceptor, which ends the accept with an error; checking stopped first
    // keeps that from being treated as a retryable failure.
    if (state->stopped) co_return;
    if (error) {
      // Out of descriptors, say: wait a little instead of spinning.
      asio::steady_timer pause(state->executor, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      continue;
    }
    state->accepted(std::move(socket));
  }
}

}  // namespace

void BrowserHub::State::accepted(asio::local::stream_protocol::socket socket) {
  std::error_code ignored;
  // Another user's process is never heard.
  if (links.size() >= kMaximumConnections || !LocalSocket::sameUser(socket.native_handle())) {
    socket.close(ignored);
    return;
  }
  // Releasing hands the descriptor from asio to BrowserConnection; if that fails, nothing is
  // registered.
  const int fd = socket.release(ignored);
  if (fd < 0) return;
  // The connection's reads block on their own thread.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::uint64_t serial = nextSerial++;
  Link& link = links[serial];
  link.connection = std::make_shared<BrowserConnection>(fd);
  link.helloTimer = std::make_unique<asio::steady_timer>(executor, helloLimit);
  // Fires only if not cancelled and the hub is alive; a link that has already said hello or is
  // already closed is left alone.
  link.helloTimer->async_wait([hub = weak_from_this(), serial](const std::error_code& error) {
    const std::shared_ptr<State> state = hub.lock();
    if (error || !state) return;
    const auto found = state->links.find(serial);
    if (found != state->links.end() && !found->second.profile) state->close(serial);
  });
  // The reader starts last, and its posts run on the executor only after accepted() has returned,
  // so the link is complete by then.
  link.reader = std::thread(readFrames, link.connection, executor, weak_from_this(), serial);
}

void BrowserHub::State::received(std::uint64_t serial, std::optional<BrowserMessage> message) {
  const auto found = links.find(serial);
  if (found == links.end()) return;
  Link& link = found->second;
  if (!message) return close(serial);
  if (!link.profile) {
    // The first message must be a hello carrying a profileID; anything else closes the link.
    if (message->type != BrowserMessageType::hello || !message->profileID) return close(serial);
    // The newest connection of a profile is the one its browser uses now.
    if (const std::optional<std::uint64_t> older = linkOf(*message->profileID)) close(*older);
    link.profile = *message->profileID;
    link.helloTimer->cancel();
    if (hello) hello();
    return;
  }
  // After hello only responses are used; other message types are ignored.
  if (message->type != BrowserMessageType::response) return;
  const auto [first, last] = pending.equal_range(*message->id);
  for (auto it = first; it != last; ++it) {
    // Only an entry sent over this same link matches, so another link's response with the same id
    // cannot complete it.
    if (it->second.first != serial) continue;
    const std::shared_ptr<Exchange> exchange = it->second.second;
    // The entry is erased before completing, so no later lookup finds a finished exchange.
    pending.erase(it);
    exchange->complete(std::move(*message));
    return;
  }
  // An answer nobody waits for any more (its time ran out) is dropped.
}

void BrowserHub::State::close(std::uint64_t serial) {
  const auto found = links.find(serial);
  if (found == links.end()) return;
  // The link is moved out and erased first, so the rest of close() works on a link the map no
  // longer holds.
  Link link = std::move(found->second);
  links.erase(found);
  if (link.helloTimer) link.helloTimer->cancel();
  // Its answers can only come on this connection.
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->second.first == serial) {
      // Completes with no answer, so a waiting answer() returns empty at once instead of at its
      // limit.
      it->second.second->abandon();
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  // Stopping waits for a send in progress (up to its limit) and the reader
  // for its last frame: not on the main loop.
  workers.post([connection = std::move(link.connection), reader = std::move(link.reader)]() mutable {
    connection->shutdown();
    if (reader.joinable()) reader.join();
    connection->finish();
  });
}

// A linear scan; hello closes older links, so each profile has at most one link.
std::optional<std::uint64_t> BrowserHub::State::linkOf(const std::string& profile) const {
  for (const auto& [serial, link] : links) {
    if (link.profile == profile) return serial;
  }
  return std::nullopt;
}

void BrowserHub::State::write(const std::string& profile, BrowserMessage request, std::shared_ptr<Exchange> exchange) {
  const std::optional<std::uint64_t> serial = linkOf(profile);
  if (!serial) {
    // With no link for the profile, the exchange completes empty at once.
    if (exchange) exchange->complete(std::nullopt);
    return;
  }
  // Entries whose exchange reports finished(), for instance after its time ran out, are dropped
  // here so pending does not keep growing.
  std::erase_if(pending, [](const auto& entry) { return entry.second.second->finished(); });
  // A request without an id is filed under the empty string.
  if (exchange) pending.emplace(request.id.value_or(""), std::pair(*serial, exchange));
  // at() cannot fail: the serial was found just above.
  std::shared_ptr<BrowserConnection> connection = links.at(*serial).connection;
  std::string body = toJson(request);
  // A send that fails ends the link: the browser is gone or not reading.
  auto sending = [connection, body = std::move(body)] {
    try {
      connection->write(asBytes(body));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  // Runs on the executor. A failed send closes whichever link still holds this connection; if that
  // link has already gone, nothing happens.
  auto sent = [hub = weak_from_this(), connection](bool ok) {
    const std::shared_ptr<State> state = hub.lock();
    if (ok || !state) return;
    for (const auto& [serial, link] : state->links) {
      if (link.connection == connection) return state->close(serial);
    }
  };
  // The blocking write runs on a worker, and only its result goes back to the executor.
  workers.post([sending = std::move(sending), sent = std::move(sent), executor = executor]() mutable {
    asio::post(executor, [sent = std::move(sent), ok = sending()] { sent(ok); });
  });
}

BrowserHub::BrowserHub(asio::any_io_executor executor, Workers& workers, std::filesystem::path socket,
                       std::chrono::milliseconds helloLimit)
    : state_(std::make_shared<State>(std::move(executor), workers, std::move(socket), helloLimit)) {}

BrowserHub::~BrowserHub() { stop(); }

void BrowserHub::start() {
  State& state = *state_;
  // If listening throws, listening stays false and stop() leaves the socket path alone.
  state.acceptor.emplace(listenPrivately(state.executor, state.socket));
  state.listening = true;
  asio::co_spawn(state.executor, acceptHosts(state_), asio::detached);
}

void BrowserHub::stop() {
  State& state = *state_;
  if (state.stopped) return;
  state.stopped = true;
  state.hello = nullptr;  // whoever set it may go away after the hub stops
  std::error_code ignored;
  if (state.acceptor) state.acceptor->close(ignored);
  while (!state.links.empty()) state.close(state.links.begin()->first);
  // Whatever is still pending completes empty, so no answer() waits out its limit.
  for (auto& [id, entry] : state.pending) entry.second->abandon();
  state.pending.clear();
  if (state.listening) std::filesystem::remove(state.socket, ignored);
}

void BrowserHub::onHello(std::function<void()> hello) { state_->hello = std::move(hello); }

// Only links that have said hello are listed.
std::vector<std::string> BrowserHub::profiles() const {
  std::vector<std::string> profiles;
  for (const auto& [serial, link] : state_->links) {
    if (link.profile) profiles.push_back(*link.profile);
  }
  return profiles;
}

std::shared_ptr<BrowserHub::Exchange> BrowserHub::send(const std::string& profile, BrowserMessage request,
                                                       std::chrono::milliseconds limit) {
  // An exchange is returned even after stop(), so callers always have something to await;
  // abandoned, it answers empty at once.
  auto exchange = std::make_shared<Exchange>(state_->executor, profile, limit);
  if (state_->stopped) {
    exchange->abandon();
    return exchange;
  }
  state_->write(profile, std::move(request), exchange);
  return exchange;
}

void BrowserHub::post(const std::string& profile, BrowserMessage request) {
  // Sent without an exchange: no answer is awaited and a failure only closes the link.
  if (!state_->stopped) state_->write(profile, std::move(request), nullptr);
}

}  // namespace kadrel::desktop
