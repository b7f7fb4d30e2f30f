/*
 * Maps how a window is launched, and the workspace it sits on, to JSON objects; each field list
 * gives the key order for both writing and checking.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/WindowLaunch.hpp"
#include "kadrel/WindowWorkspace.hpp"

namespace kadrel::json {

template <>
struct Codec<WindowLaunch> : RecordCodec<WindowLaunch> {
  static constexpr auto fields =
      std::tuple{Field{"desktopEntry", &WindowLaunch::desktopEntry}, Field{"arguments", &WindowLaunch::arguments},
                 Field{"workingDirectory", &WindowLaunch::workingDirectory}};
};

template <>
struct Codec<WindowWorkspace> : RecordCodec<WindowWorkspace> {
  // Keys match byte for byte, so "Index" is not this key.
  static constexpr auto fields =
      std::tuple{Field{"index", &WindowWorkspace::index}, Field{"name", &WindowWorkspace::name}};
};

}  // namespace kadrel::json
