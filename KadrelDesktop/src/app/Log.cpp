/*
 * Every level funnels into write, which under one mutex folds a fault repeated within repeatWindow
 * into a count. The count is printed before the next written line. Each line has its control
 * characters blanked before it is written.
 */
#include "app/Log.hpp"

#include <iostream>
#include <utility>

namespace kadrel::desktop {

Log::Log(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

Log& Log::standard() {
  static Log log(std::cerr);
  return log;
}

void Log::setVerbose(bool verbose) {
  const std::lock_guard lock(mutex_);
  verbose_ = verbose;
}

bool Log::verbose() const {
  const std::lock_guard lock(mutex_);
  return verbose_;
}

void Log::error(std::string_view line) { write("error: ", line); }

void Log::warning(std::string_view line) { write("warning: ", line); }

void Log::info(std::string_view line) { write("", line); }

void Log::detail(std::string_view line) {
  if (verbose()) write("", line);
}

void Log::flushRepeats() {
  if (repeats_ > 0) {
    out_ << "kadrel-desktop: the last fault happened " << repeats_
         << (repeats_ == 1 ? " more time\n" : " more times\n");
  }
  repeats_ = 0;
}

void Log::write(std::string_view level, std::string_view line) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  const bool fault = !level.empty();
  // A count older than the window is printed first and the remembered fault forgotten, so the same
  // fault afterwards is written again and opens a new window.
  if (repeats_ > 0 && now - lastFaultAt_ >= repeatWindow) {
    flushRepeats();
    lastFault_.clear();
  }
  // Only errors and warnings are counted, since info and detail pass an empty level. For example,
  // the same error at 0 s and 30 s raises repeats_ to 1 without writing a line.
  if (fault && line == lastFault_ && now - lastFaultAt_ < repeatWindow) {
    ++repeats_;
    out_.flush();
    return;
  }
  // Runs before every written line, info included, so the count is printed before any later line.
  flushRepeats();
  if (fault) {
    lastFault_ = line;
    lastFaultAt_ = now;
  }
  // One line per event whatever a window title holds: control characters
  // become spaces.
  std::string shown(line);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  out_ << "kadrel-desktop: " << level << shown << '\n';
  out_.flush();
}

}  // namespace kadrel::desktop
