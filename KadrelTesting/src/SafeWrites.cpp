#include "kadrel/testing/SafeWrites.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "kadrel/testing/Nobody.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::testing {
namespace {

namespace fs = std::filesystem;

enum class Fault { none, missingParent, readOnlyParent, fullDisk };

const char* nameOf(Fault fault) {
  switch (fault) {
    case Fault::none: return "no fault";
    case Fault::missingParent: return "missing parent";
    case Fault::readOnlyParent: return "read-only parent";
    case Fault::fullDisk: return "full disk";
  }
  return "?";
}

// One entry of a tree as lstat and a read see it.
struct Item {
  mode_t type = 0;
  mode_t mode = 0;
  ino_t inode = 0;
  std::string content;
};
using Tree = std::map<fs::path, Item>;

Tree treeBelow(const fs::path& root) {
  Tree tree;
  for (const fs::path& path : files::listRecursively(root)) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::system_error(errno, std::generic_category(), path);
    Item item{status.st_mode & S_IFMT, status.st_mode & 0777, status.st_ino, {}};
    if (S_ISREG(status.st_mode)) item.content = files::readFile(path);
    tree.emplace(path, std::move(item));
  }
  return tree;
}

bool isAncestorOfAny(const fs::path& folder, const std::set<fs::path>& paths) {
  for (const fs::path& path : paths) {
    if (path.string().starts_with(folder.string() + "/")) return true;
  }
  return false;
}

// What is wrong with the tree after a write: all it created or replaced must
// be private (folders 0700, anything else 0600) and nothing may change in
// place. A write that succeeded may add only the files it reports and their
// folders; one that failed, folders only, and it keeps every file there was.
std::string problemsIn(const Tree& before, const Tree& after, bool succeeded, const std::set<fs::path>& written) {
  std::string found;
  const auto report = [&](const fs::path& path, const std::string& problem) {
    found += path.string() + ": " + problem + "\n";
  };
  for (const auto& [path, item] : after) {
    const auto old = before.find(path);
    const bool isNew = old == before.end() || old->second.inode != item.inode || old->second.type != item.type;
    const bool folder = item.type == S_IFDIR;
    const mode_t privateMode = folder ? 0700 : 0600;
    if (!isNew) {
      if (item.content != old->second.content) report(path, "rewritten in place");
      if (item.mode != old->second.mode && item.mode != privateMode) report(path, "permissions widened");
      continue;
    }
    if (item.mode != privateMode) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(item.mode));
      report(path, std::string("created with mode ") + octal);
    }
    if (succeeded ? !(written.contains(path) || (folder && isAncestorOfAny(path, written))) : !folder) {
      report(path, "left behind");
    }
  }
  if (!succeeded) {
    for (const auto& [path, item] : before) {
      if (!after.contains(path)) report(path, "lost");
    }
  }
  return found;
}

std::string outcomeOf(const std::system_error& error) { return std::strerror(error.code().value()); }

// Runs `body` in a child process and returns the text it reports.
std::string inChildProcess(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("the case itself failed: ") + error.what();
    }
    for (std::size_t sent = 0; sent < report.size();) {
      const ssize_t wrote = ::write(channel[1], report.data() + sent, report.size() - sent);
      if (wrote <= 0) ::_exit(2);
      sent += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0)
      report.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child ended with status " + std::to_string(status);
  return report;
}

// A small file system over `path` in a mount namespace of this process
// alone, where this process may mount one. It is taken down with the object:
// a mount left to the end of the namespace may still hold `path` when the
// test process removes it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& path) : path_(path) {
    mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=512k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Takes every free byte of the file system holding `base`.
void fill(const fs::path& base) {
  const fs::path filler = base / "filler";
  files::createFile(filler, "");
  const int fd = ::open(filler.c_str(), O_WRONLY | O_APPEND);
  const std::string chunk(65536, 'f');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

// One write under one fault, in this process: what went wrong, or nothing.
std::string runCase(const SafeWriter& writer, Fault fault, const Sandbox& sandbox) {
  fs::create_directories(sandbox.base);
  std::optional<SmallFileSystem> smallFileSystem;
  if (fault == Fault::fullDisk) smallFileSystem.emplace(sandbox.base);
  writer.prepare(sandbox);

  if (fault == Fault::missingParent || fault == Fault::readOnlyParent) {
    for (const fs::path& folder : writer.folders) files::removeAll(sandbox.base / folder);
  }
  if (fault == Fault::readOnlyParent) {
    for (const fs::path& path : files::listRecursively(sandbox.base)) {
      if (fs::is_directory(fs::symlink_status(path))) files::setPermissions(path, 0500);
    }
    files::setPermissions(sandbox.base, 0500);
    if (::geteuid() == 0) becomeNobody(sandbox.temporary.path());
  }
  std::string diskFull = "No space left on device";
  if (fault == Fault::fullDisk) {
    if (smallFileSystem->mounted()) {
      fill(sandbox.base);
    } else {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
      diskFull = "File too large";
    }
  }

  const Tree before = treeBelow(sandbox.base);
  std::string outcome = "succeeded";
  std::set<fs::path> written;
  try {
    written = writer.write(sandbox);
  } catch (const std::system_error& error) {
    outcome = outcomeOf(error);
  } catch (const std::exception& error) {
    outcome = error.what();
  }
  std::string expected = "succeeded";
  if (fault == Fault::readOnlyParent) expected = "Permission denied";
  if (fault == Fault::fullDisk && writer.storesBytes) expected = diskFull;

  std::string report = outcome == expected ? "" : "ended with \"" + outcome + "\", not \"" + expected + "\"\n";
  return report + problemsIn(before, treeBelow(sandbox.base), outcome == "succeeded", written);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> safeWriteProblems(const SafeWriter& writer) {
  std::vector<std::pair<std::string, std::string>> problems;
  for (const Fault fault : {Fault::none, Fault::missingParent, Fault::readOnlyParent, Fault::fullDisk}) {
    const Sandbox sandbox;  // removed here, once the child and its mounts are gone
    problems.emplace_back(nameOf(fault), inChildProcess([&] { return runCase(writer, fault, sandbox); }));
  }
  return problems;
}

}  // namespace kadrel::testing
