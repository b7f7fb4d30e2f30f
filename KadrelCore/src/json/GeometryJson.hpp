/*
 * Maps a Rect to a JSON object whose keys x, y, width and height match its four members.
 */
#pragma once

#include "json/Codec.hpp"
#include "kadrel/Geometry.hpp"

namespace kadrel::json {

template <>
struct Codec<Rect> : RecordCodec<Rect> {
  static constexpr auto fields = std::tuple{Field{"x", &Rect::x}, Field{"y", &Rect::y}, Field{"width", &Rect::width},
                                            Field{"height", &Rect::height}};
};

}  // namespace kadrel::json
