// What every error type of the core shares through its base: it is a
// copyable value that compares and hashes by its case, whatever else it holds,
// and what() is the same text as the type's own message.
#include "kadrel/ErrorWithCode.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <unordered_set>

#include "kadrel/BrowserProtocolError.hpp"
#include "kadrel/InstallationError.hpp"
#include "kadrel/Json.hpp"
#include "kadrel/LocalCommandError.hpp"
#include "kadrel/WallpaperFailure.hpp"

namespace kadrel {
namespace {

// This fixture is empty; it exists only so that TYPED_TEST_SUITE can run one body for each listed
// error type.
template <class Error>
class ErrorWithCodeTest : public ::testing::Test {};

// Each with two distinct cases to tell apart.
template <class Error>
struct Cases;
template <>
struct Cases<BrowserProtocolError> {
  static constexpr auto first = BrowserProtocolError::oversized, second = BrowserProtocolError::disconnected;
};
template <>
struct Cases<LocalCommandError> {
  static constexpr auto first = LocalCommandError::busy, second = LocalCommandError::editing;
};
template <>
struct Cases<WallpaperFailure> {
  static constexpr auto first = WallpaperFailure::invalidImage, second = WallpaperFailure::missingImage;
};
template <>
struct Cases<InstallationError> {
  static constexpr auto first = InstallationError::linkedPath, second = InstallationError::unverifiedExtension;
};
template <>
struct Cases<JsonError> {
  static constexpr auto first = JsonError::wrongType, second = JsonError::missingKey;
};

using Errors =
    ::testing::Types<BrowserProtocolError, LocalCommandError, WallpaperFailure, InstallationError, JsonError>;
// The suite is registered over the five error types; each TYPED_TEST below runs once per type,
// with TypeParam bound to it.
TYPED_TEST_SUITE(ErrorWithCodeTest, Errors);

TYPED_TEST(ErrorWithCodeTest, IsAValueEqualAndHashedByItsCase) {
  using Error = TypeParam;
  const Error error(Cases<Error>::first);
  Error copy = error;
  EXPECT_EQ(copy.value(), Cases<Error>::first);
  EXPECT_EQ(copy, error);
  // The copy carries the first case and differs from an error of the second case.
  EXPECT_NE(copy, Error(Cases<Error>::second));
  copy = Error(Cases<Error>::second);
  EXPECT_EQ(copy.value(), Cases<Error>::second);

  // Three insertions, two of them with the same case, leave two entries, so hashing and equality
  // depend only on the case.
  const std::unordered_set<Error> seen{error, Error(Cases<Error>::first), Error(Cases<Error>::second)};
  EXPECT_EQ(seen.size(), 2u);

  // what() is reached through the std::exception base, and the two cases give different texts.
  const std::exception& thrown = error;
  EXPECT_NE(std::string_view(thrown.what()), std::string_view(Error(Cases<Error>::second).what()));
}

// Each type exposes its own accessor, message() or errorDescription(), and it returns exactly
// what() returns.
TEST(ErrorWithCode, MessagesForPeopleAreWhatTheExceptionSays) {
  const LocalCommandError command(LocalCommandError::sceneNotFound);
  EXPECT_EQ(command.message(), command.what());
  const WallpaperFailure wallpaper(WallpaperFailure::missingImage);
  EXPECT_EQ(wallpaper.errorDescription(), wallpaper.what());
  const InstallationError installation(InstallationError::missingChromeProfile);
  EXPECT_EQ(installation.errorDescription(), installation.what());
}

TEST(ErrorWithCode, AJsonErrorWithAPathStillEqualsOneOfItsCase) {
  JsonError nested(JsonError::wrongType);
  // Segments are prepended, so adding "token" and then index 2 yields the path "[2].token",
  // outermost part first.
  nested.prependKey("token");
  nested.prependIndex(2);
  EXPECT_STREQ(nested.what(), "a value has the wrong JSON type at \"[2].token\"");
  // The path shows in what() but takes no part in equality.
  EXPECT_EQ(nested, JsonError(JsonError::wrongType));
}

}  // namespace
}  // namespace kadrel
