#pragma once

// Checks that a way of writing files keeps them private and loses nothing:
// the write runs once per fault (none, a missing or read-only parent folder,
// a full disk) in a child process of its own, which may give up root, mount a
// small file system or lower its file-size limit without disturbing the
// caller. Each case reports what went wrong as text; empty text means safe.
//
// A write succeeds only where there is no fault (a socket also succeeds on a
// full disk: it takes no room); under a read-only parent it must fail with
// EACCES, on a full disk with ENOSPC (or EFBIG where no small file system can
// be mounted). Everything it creates must be private from birth (folders
// 0700, anything else 0600), nothing may change in place, a successful write
// may add only the files it reports and their folders, and a failed one only
// folders, keeping every file there was.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kadrel/testing/TemporaryDirectory.hpp"

namespace kadrel::testing {

// A temporary folder holding `base`, the folder a case writes below (its
// home or data folder), and whatever else the case needs beside it.
struct Sandbox {
  TemporaryDirectory temporary;
  std::filesystem::path base = temporary / "base";
};

// One way of writing: the folders below `base` it creates when they are
// missing, what an earlier write would have left, and the write itself, which
// returns the files it says it wrote.
struct SafeWriter {
  std::vector<std::filesystem::path> folders;
  std::function<void(const Sandbox&)> prepare;
  std::function<std::set<std::filesystem::path>(const Sandbox&)> write;
  bool storesBytes = true;  // a socket takes no room on a full disk
};

// Runs `writer` under each fault and returns, per fault, its name and what
// went wrong (empty when nothing did).
std::vector<std::pair<std::string, std::string>> safeWriteProblems(const SafeWriter& writer);

}  // namespace kadrel::testing
