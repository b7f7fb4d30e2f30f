#pragma once
// The application's log: one line per event that matters, on standard error,
// which the journal keeps when systemd runs the application. Info lines say
// what happened (start, displays changed, a scene saved, a restore's
// outcome); detail lines, per window, only with --verbose. A fault that
// repeats is written at most once a minute: the same error or warning again
// within a minute of its line is counted, not written, and the count is said
// before the next line that is written. Safe to call from any thread.

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace kadrel::desktop {

class Log {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds repeatWindow{60};

  explicit Log(std::ostream& out, Clock clock = std::chrono::steady_clock::now);

  // The application's own, on standard error.
  static Log& standard();

  void setVerbose(bool verbose);
  bool verbose() const;

  void error(std::string_view line);
  void warning(std::string_view line);
  void info(std::string_view line);
  // Written only when verbose.
  void detail(std::string_view line);

 private:
  void write(std::string_view level, std::string_view line);
  void flushRepeats();

  std::ostream& out_;
  Clock clock_;
  mutable std::mutex mutex_;
  bool verbose_ = false;
  std::string lastFault_;
  std::chrono::steady_clock::time_point lastFaultAt_{};
  int repeats_ = 0;
};

}  // namespace kadrel::desktop
