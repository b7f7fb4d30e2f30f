#pragma once
// The application's end of the browser bridge: listens on the browser
// socket, holds one connection per browser profile, and sends requests to a
// profile and hands back its answer.
//
// Each accepted connection is a `BrowserConnection` read by a thread of its
// own, which decodes and checks every frame (`validateFromBrowser`) off the
// main loop and passes only sound messages to it. The first message must be
// a "hello" within `kHelloLimit`; the connection is then known by its
// profile id, and a newer connection of the same profile replaces the older
// one. Garbage, a message that fails the check, silence before the hello or a
// peer of another user closes the connection, never the application. Writes
// run on the workers (a send gives up after the connection's own limit), and
// every answer is awaited for a bounded time, so a browser that stops
// answering costs a wait, never a hang.
//
// Lives on the main executor; every member is called there.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kadrel/Browser.hpp>

#include "app/Workers.hpp"

namespace kadrel::desktop {

class BrowserHub {
 public:
  // How long a new connection may take to say hello.
  static constexpr std::chrono::seconds kHelloLimit{5};
  // Connections held at once, hello or not; more are refused.
  static constexpr std::size_t kMaximumConnections = 16;

  BrowserHub(asio::any_io_executor executor, Workers& workers, std::filesystem::path socket,
             std::chrono::milliseconds helloLimit = kHelloLimit);
  ~BrowserHub();
  BrowserHub(const BrowserHub&) = delete;
  BrowserHub& operator=(const BrowserHub&) = delete;

  // Creates the socket (folder 0700, socket 0600, a stale file replaced) and
  // starts accepting. Throws as `LocalSocket::listen` does.
  void start();
  // Closes the socket and every connection, and ends every wait for an
  // answer (without one). The socket file is removed.
  void stop();

  // The profiles that said hello and are still connected, in the order their
  // connections came.
  std::vector<std::string> profiles() const;
  // Called on the main executor whenever a profile has said hello, so that
  // a wait for a browser wakes then.
  void onHello(std::function<void()> hello);

  // One request on its way: `answer()` waits for the profile's response.
  class Exchange;

  // Sends `request` (built with `BrowserMessage::request`, with an id) to
  // `profile` and gives the exchange awaiting its answer, which ends without
  // one after `limit`, when the profile's connection closes, or when the
  // hub stops. A profile not connected gives an exchange already ended.
  std::shared_ptr<Exchange> send(const std::string& profile, BrowserMessage request, std::chrono::milliseconds limit);

  // Sends `request` without waiting for any answer.
  void post(const std::string& profile, BrowserMessage request);

  // What the hub's readers and coroutines share; defined beside them.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

class BrowserHub::Exchange {
 public:
  // The response that carries the request's id; nothing when none came in
  // time or the connection ended first.
  asio::awaitable<std::optional<BrowserMessage>> answer();

  // Ends the wait now, without an answer.
  void abandon();

  const std::string& profile() const { return profile_; }
  // Whether the wait has ended, with or without an answer.
  bool finished() const { return done_; }

  // The hub's own: a pending exchange and how it ends.
  Exchange(asio::any_io_executor executor, std::string profile, std::chrono::milliseconds limit);
  ~Exchange();
  void complete(std::optional<BrowserMessage> answer);

 private:
  struct Timer;
  std::string profile_;
  std::unique_ptr<Timer> timer_;
  std::optional<BrowserMessage> answer_;
  bool done_ = false;
};

}  // namespace kadrel::desktop
