#pragma once

// Whether Xvfb is on PATH: the benchmarks that need a display skip without
// it, so a smoke run of every benchmark passes on a machine without X.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kadrel::bench {

inline bool xvfbInstalled() {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    if (::access((std::filesystem::path(folders.substr(start, end - start)) / "Xvfb").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace kadrel::bench
