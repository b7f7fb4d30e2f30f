/*
 * Maps a stored window picture's record (file name, pixel size, capture time) to a JSON object,
 * keys in this order.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/WindowSnapshot.hpp"

namespace kadrel::json {

template <>
struct Codec<WindowSnapshot> : RecordCodec<WindowSnapshot> {
  static constexpr auto fields =
      std::tuple{Field{"filename", &WindowSnapshot::filename}, Field{"width", &WindowSnapshot::width},
                 Field{"height", &WindowSnapshot::height}, Field{"captured", &WindowSnapshot::captured}};
};

}  // namespace kadrel::json
