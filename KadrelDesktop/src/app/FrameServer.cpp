/*
 * Serves length-framed requests on a Unix socket inside a private folder. start() binds the socket
 * and spawns the accept loop, which admits same-user connections up to a limit and spawns serve()
 * for each. serve() reads a header and then a body within the size limit, awaits the handler and
 * writes its framed answer, repeating until an error, a refusal or stop. An idle timer closes a
 * connection that stalls. Both coroutines hold the shared State, and stop() sets its flag and
 * closes the acceptor and every connection, which ends their pending reads.
 */
#include "app/FrameServer.hpp"

#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <set>
#include <system_error>
#include <vector>

#include <kadrel/BrowserProtocolError.hpp>
#include <kadrel/LocalSocket.hpp>
#include <kadrel/NativeFrame.hpp>

#include "common/DesktopPaths.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::desktop {

using Socket = asio::local::stream_protocol::socket;

// Held by shared_ptr, so the accept and serve coroutines keep it alive after the FrameServer
// itself is destroyed.
struct FrameServer::State {
  asio::any_io_executor executor;
  std::filesystem::path path;
  Limits limits;
  Handler handler;
  Refusal refusal;
  std::optional<asio::local::stream_protocol::acceptor> acceptor;
  std::set<std::shared_ptr<Socket>> connections;
  bool listening = false;
  bool stopped = false;
};

namespace {

// Closes the connection when the client keeps it waiting too long.
void closeAfter(asio::steady_timer& timer, std::chrono::milliseconds limit, const std::shared_ptr<Socket>& socket) {
  // Setting the expiry cancels any pending wait on this timer, so each call restarts the limit;
  // the cancelled handler gets an error and returns.
  timer.expires_after(limit);
  // Holds only a weak pointer, so a pending timer does not keep the socket alive.
  timer.async_wait([weak = std::weak_ptr<Socket>(socket)](const std::error_code& error) {
    if (error) return;
    if (const std::shared_ptr<Socket> open = weak.lock()) {
      std::error_code ignored;
      open->close(ignored);
    }
  });
}

asio::awaitable<void> accept(std::shared_ptr<FrameServer::State> state);
asio::awaitable<void> serve(std::shared_ptr<FrameServer::State> state, std::shared_ptr<Socket> connection);

}  // namespace

// Makes the trusted parent, then the folder below it without following a link, and sets the
// private mode through the open descriptor.
void makePrivateFolder(const std::filesystem::path& folder) {
  try {
    // Below the trusted parent, opened without following a link and
    // tightened through the open descriptor: a link planted there is refused
    // rather than leading the sockets and the mode change into its target.
    const std::filesystem::path trusted = paths::trustedParent(folder);
    files::createDirectories(trusted, files::kPrivateFolderMode);
    files::setPermissions(files::Directory::createBelow(trusted, folder, files::kPrivateFolderMode),
                          files::kPrivateFolderMode);
  } catch (const std::filesystem::filesystem_error& error) {
    // Only the link-loop error gets the explanatory sentence; every other error passes through
    // unchanged.
    if (error.code() != std::errc::too_many_symbolic_link_levels) throw;
    throw std::filesystem::filesystem_error("a symbolic link stands where a private folder belongs; remove the link",
                                            error.path1(), error.code());
  }
}

// socket_ is kept outside State because stop() removes the socket file by this path.
FrameServer::FrameServer(asio::any_io_executor executor, std::filesystem::path socket, Limits limits, Handler handler,
                         Refusal refusal)
    : socket_(socket),
      state_(std::make_shared<State>(State{std::move(executor),
                                           std::move(socket),
                                           limits,
                                           std::move(handler),
                                           std::move(refusal),
                                           std::nullopt,
                                           {},
                                           false,
                                           false})) {}

FrameServer::~FrameServer() { stop(); }

// If assign fails, the descriptor is closed and the socket file removed, so a failed start leaves
// neither behind.
asio::local::stream_protocol::acceptor listenPrivately(const asio::any_io_executor& executor,
                                                       const std::filesystem::path& socket) {
  makePrivateFolder(socket.parent_path());
  const LocalSocket::Descriptor descriptor = LocalSocket::listen(socket.string());
  asio::local::stream_protocol::acceptor acceptor(executor);
  std::error_code error;
  acceptor.assign(asio::local::stream_protocol(), descriptor, error);
  if (error) {
    ::close(descriptor);
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    throw std::system_error(error, "cannot watch the socket " + socket.string());
  }
  return acceptor;
}

void FrameServer::start() {
  // If listening throws, `listening` stays false and stop() will not remove a file it did not
  // create.
  state_->acceptor.emplace(listenPrivately(state_->executor, socket_));
  state_->listening = true;
  asio::co_spawn(state_->executor, accept(state_), asio::detached);
}

void FrameServer::stop() {
  State& state = *state_;
  // Repeated calls do nothing, so the destructor's call after an explicit stop() is harmless.
  if (state.stopped) return;
  state.stopped = true;
  std::error_code ignored;
  if (state.acceptor) state.acceptor->close(ignored);
  for (const std::shared_ptr<Socket>& connection : state.connections) connection->close(ignored);
  if (state.listening) std::filesystem::remove(socket_, ignored);
}

namespace {

asio::awaitable<void> accept(std::shared_ptr<FrameServer::State> state) {
  while (!state->stopped) {
    std::error_code error;
    Socket socket = co_await state->acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
    // stop() closes the acceptor, which completes the pending accept with an error; the flag is
    // checked first, so the loop exits instead of pausing.
    if (state->stopped) co_return;
    if (error) {
      // Out of descriptors, say: wait a little instead of spinning.
      asio::steady_timer pause(state->executor, std::chrono::milliseconds(100));
      // An error from the pause itself is ignored; the loop re-checks `stopped`.
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      continue;
    }
    // Another user's process is never heard.
    if (!LocalSocket::sameUser(socket.native_handle()) || state->connections.size() >= state->limits.connections) {
      socket.close(error);
      continue;
    }
    LocalSocket::configure(socket.native_handle());
    auto connection = std::make_shared<Socket>(std::move(socket));
    state->connections.insert(connection);
    asio::co_spawn(state->executor, serve(state, std::move(connection)), asio::detached);
  }
}

asio::awaitable<void> serve(std::shared_ptr<FrameServer::State> state, std::shared_ptr<Socket> connection) {
  // On every way out of serve, erases the connection from the set, freeing its slot under
  // limits.connections.
  struct Forget {
    FrameServer::State& state;
    std::shared_ptr<Socket> connection;
    ~Forget() { state.connections.erase(connection); }
  } forget{*state, connection};
  asio::steady_timer deadline(state->executor);
  // Returns false without writing when the response cannot be framed; the idle timer also bounds
  // the write, so a client that never reads is closed.
  const auto send = [&](const std::string& response) -> asio::awaitable<bool> {
    std::vector<std::uint8_t> frame;
    try {
      frame = NativeFrame::encode(asBytes(response));
    } catch (const BrowserProtocolError&) {
      co_return false;
    }
    closeAfter(deadline, state->limits.idle, connection);
    std::error_code error;
    co_await asio::async_write(*connection, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, error));
    co_return !error;
  };

  while (!state->stopped) {
    // Each wait for a header restarts the idle limit; when it expires, the socket closes and the
    // read fails.
    closeAfter(deadline, state->limits.idle, connection);
    std::array<std::uint8_t, NativeFrame::headerSize> header{};
    std::error_code error;
    co_await asio::async_read(*connection, asio::buffer(header), asio::redirect_error(asio::use_awaitable, error));
    if (error) break;  // the end of the conversation, or the idle limit
    std::size_t length = 0;
    try {
      // A header that does not decode counts as length zero and takes the refusal path.
      length = NativeFrame::length(header);
    } catch (const BrowserProtocolError&) {
      length = 0;
    }
    // With requestBytes 4096, a header announcing 5000 gets the refusal's answer, and then the
    // connection closes.
    if (length == 0 || length > state->limits.requestBytes) {
      co_await send(state->refusal());
      break;
    }
    std::string body(length, '\0');
    co_await asio::async_read(*connection, asio::buffer(body), asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    // The timer stops while the handler runs, so a slow handler is not cut off by the idle limit.
    deadline.cancel();
    const std::string response = co_await state->handler(std::move(body));
    // stop() may arrive while the handler runs, so the flag is checked again before answering.
    if (state->stopped || !co_await send(response)) break;
  }
  std::error_code ignored;
  connection->close(ignored);
}

}  // namespace
}  // namespace kadrel::desktop
