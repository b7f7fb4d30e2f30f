/*
 * Starts recorded applications either from a desktop entry through GIO or as a detached command
 * line, turning every failure into a sentence. It keeps the pids it started directly in children_,
 * so that running and reap can collect them with non-blocking waitpid. start reaps before each
 * launch, so ended children are collected even when nobody asks about them.
 */
#include "app/Launcher.hpp"

#include <gio/gdesktopappinfo.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/ChildProcess.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::desktop {
namespace {

Launcher::Started failed(std::string sentence) { return Launcher::Started{false, 0, std::move(sentence)}; }

Launcher::Started startEntry(const std::string& id, const std::string& appName) {
  GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
  if (info == nullptr) {
    return failed("Could not start " + appName + ": its desktop entry " + id +
                  " is no longer installed; start it by hand, then restore again.");
  }
  GError* error = nullptr;
  const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  // The app info is released right after the launch attempt, whatever its outcome; the error is
  // read and cleared afterwards.
  g_object_unref(info);
  if (launched) return Launcher::Started{true, 0, {}};
  std::string reason = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return failed("Could not start " + appName + " from its desktop entry " + id + " (" + reason +
                "); start it by hand, then restore again.");
}

// The recorded folder when it is still a folder, else the home folder.
std::filesystem::path folderFor(const std::optional<std::string>& recorded) {
  std::error_code error;
  // The error_code overload turns a missing or unreadable folder into a fallback instead of an
  // exception. The fallback is the home folder, or "/" when that cannot be found.
  if (recorded && std::filesystem::is_directory(*recorded, error)) return *recorded;
  try {
    return files::homeDirectory();
  } catch (const std::exception&) {
    return "/";
  }
}

}  // namespace

Launcher::Started Launcher::start(const WindowLaunch& launch, const std::string& appName) {
  reap();
  if (!launch.valid()) {
    return failed("Could not start " + appName + ": the scene does not record how; start it by hand.");
  }
  // A desktop entry is used ahead of any recorded arguments; nothing is added to children_ and the
  // pid stays 0.
  if (launch.desktopEntry) return startEntry(*launch.desktopEntry, appName);
  try {
    const pid_t pid = platform::startDetached(*launch.arguments, folderFor(launch.workingDirectory));
    children_.insert(pid);
    return Started{true, pid, {}};
  } catch (const std::system_error& error) {
    return failed("Could not start " + appName + " with \"" + launch.arguments->front() + "\" (" +
                  error.code().message() + "); check that it is still installed, or start it by hand.");
  }
}

bool Launcher::running(pid_t pid) {
  if (!children_.contains(pid)) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  // A result of 0 means the child still runs, and EINTR is treated the same without forgetting the
  // pid. Any other result, the child reaped or not a child at all, drops the pid.
  if (done == 0 || (done < 0 && errno == EINTR)) return true;
  children_.erase(pid);
  return false;
}

void Launcher::reap() {
  for (auto child = children_.begin(); child != children_.end();) {
    int status = 0;
    const pid_t done = ::waitpid(*child, &status, WNOHANG);
    // Every result except 0 erases the pid, errors included, so a pid waitpid rejects does not
    // stay in the set.
    child = done == 0 ? std::next(child) : children_.erase(child);
  }
}

}  // namespace kadrel::desktop
