#pragma once
// Where `cmake --install` puts the application bundle that Chrome support is
// installed from: under the prefix, at a fixed place relative to the
// installed `kadrel` (<prefix>/lib/kadrel/Kadrel.app beside <prefix>/bin).

#include <filesystem>
#include <optional>

namespace kadrel::cli {

// The bundle installed with this `kadrel`, found from the path of the running
// executable; absent when there is no folder there (a build tree, or a system
// without /proc/self/exe).
std::optional<std::filesystem::path> installedBundle();

}  // namespace kadrel::cli
