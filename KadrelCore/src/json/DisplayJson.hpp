/*
 * Maps a Display to a JSON object with the keys id, name, bounds and usable, each bound to the
 * member of the same name.
 */
#pragma once

#include "json/Codec.hpp"
#include "json/GeometryJson.hpp"
#include "kadrel/Display.hpp"

namespace kadrel::json {

template <>
struct Codec<Display> : RecordCodec<Display> {
  static constexpr auto fields = std::tuple{Field{"id", &Display::id}, Field{"name", &Display::name},
                                            Field{"bounds", &Display::bounds}, Field{"usable", &Display::usable}};
};

}  // namespace kadrel::json
