// The one-pass recogniser of common page addresses against uriparser: any
// byte, in the scheme, the host, the port and deep in a long path (where it
// is scanned sixteen bytes at a time), must get the parser's verdict.
#include <gtest/gtest.h>

#include <string>

#include "platform/Url.hpp"

namespace kadrel::platform {
namespace {

TEST(Url, FastPathAgreesWithTheFullParserForEveryByteAnywhere) {
  const std::string base = "https://www.example.com:8080/docs/a-rather-long-path/to/page.html?q=1&r=two#frag";
  for (std::size_t position = 0; position < base.size(); ++position) {
    for (int byte = 1; byte < 256; ++byte) {
      for (const char* follower : {"", "%41", "#x", "/"}) {
        std::string url = base;
        url[position] = static_cast<char>(byte);
        url += follower;
        const auto full = parseUrlReferenceFully(url);
        const auto fast = commonShapeScheme(url);
        if (fast) {
          ASSERT_TRUE(full) << url;
          ASSERT_EQ(*fast, full->scheme) << url;
        }
        const auto combined = parseUrlReference(url);
        ASSERT_EQ(combined.has_value(), full.has_value()) << url;
        if (combined) {
          ASSERT_EQ(combined->scheme, full->scheme) << url;
        }
      }
    }
  }
}

TEST(Url, EveryCommonAddressTakesTheFastPath) {
  for (const char* url :
       {"https://example.com/", "http://a.b/c%20d?e=%F0%9F%91%8D#f/g?h", "file:///Users/me/R%C3%A9sum%C3%A9.pdf",
        "HTTPS://EXAMPLE.COM:443", "https://example.com/path_with~tilde/and!$&'()*+,;=:@"}) {
    EXPECT_TRUE(commonShapeScheme(url)) << url;
    EXPECT_TRUE(parseUrlReferenceFully(url)) << url;
  }
}

}  // namespace
}  // namespace kadrel::platform
