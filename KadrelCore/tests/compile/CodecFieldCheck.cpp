// Compiled by the build tests in this folder, once per case: a codec that
// does not list every field of its record, in order, must not compile.

#include <cstdint>
#include <string>

#include "json/Codec.hpp"

namespace kadrel::json {

struct Three {
  std::int64_t a = 0;
  std::string b;
  bool c = false;
};

// A record with a constructor is no aggregate, and is checked all the same.
struct ThreeBuilt {
  std::int64_t a = 0;
  std::string b;
  bool c = false;

  ThreeBuilt() = default;
  explicit ThreeBuilt(std::int64_t a) : a(a) {}
};

// The formatter cannot follow braced lists split by #if.
// clang-format off
template <>
struct Codec<Three> : RecordCodec<Three> {
#if defined(KADREL_CODEC_CASE_COMPLETE)
  static constexpr auto fields = std::tuple{Field{"a", &Three::a}, Field{"b", &Three::b}, Field{"c", &Three::c}};
#elif defined(KADREL_CODEC_CASE_OUT_OF_ORDER)
  static constexpr auto fields = std::tuple{Field{"b", &Three::b}, Field{"a", &Three::a}, Field{"c", &Three::c}};
#else
  static constexpr auto fields = std::tuple{Field{"a", &Three::a}, Field{"b", &Three::b}};
#endif
};

template <>
struct Codec<ThreeBuilt> : RecordCodec<ThreeBuilt> {
#if defined(KADREL_CODEC_CASE_NOT_AGGREGATE)
  static constexpr auto fields = std::tuple{Field{"a", &ThreeBuilt::a}, Field{"c", &ThreeBuilt::c}};
#else
  static constexpr auto fields =
      std::tuple{Field{"a", &ThreeBuilt::a}, Field{"b", &ThreeBuilt::b}, Field{"c", &ThreeBuilt::c}};
#endif
};

// clang-format on

#if defined(KADREL_CODEC_CASE_NOT_AGGREGATE)
std::string written() { return encode(ThreeBuilt{}); }
#else
std::string written() { return encode(Three{}) + encode(ThreeBuilt{}); }
#endif

}  // namespace kadrel::json
