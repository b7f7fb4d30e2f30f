/*
 * These tests cover the extension folder check, the symbolic link check, the identifier derivation
 * and strict Base64 decoding. Each folder case builds a sound extension in a fresh temporary
 * directory and applies one change to it. It then compares the text that outcomeOf gives for
 * validateExtension with "passes" or an expected error message. The sound folder holds a manifest
 * carrying the key from the bundled manifest, an id file with the build's identifier, worker.js
 * and engine.js.
 */
#include "installation/ExtensionVerification.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "BridgeTestSupport.hpp"
#include "kadrel/BuildSettings.hpp"
#include "kadrel/FileError.hpp"
#include "platform/Base64.hpp"

namespace kadrel {
namespace {

using namespace bridge_test;
using ExtensionVerification::rejectSymbolicLinks;
using ExtensionVerification::validateExtension;

// Outcomes are compared as text, so the expected errors are turned into their messages once, here.
const std::string kUnverified = messageOf(InstallationError::unverifiedExtension);
const std::string kWrongIdentity = messageOf(InstallationError::unverifiedExtensionIdentity);
const std::string kMissingFiles = messageOf(InstallationError::missingSupportFiles);
const std::string kLinked = messageOf(InstallationError::linkedPath);

// The public key of the shipped extension, as its manifest holds it.
std::string shippedKey() {
  const std::string manifest =
      readText(fs::path(KADREL_BUNDLE_DIR) / "Contents/Resources/ChromeExtension/manifest.json");
  // This takes the text from the first "MII" up to the next double quote, which is the key without
  // its quotes. If "MII" is absent, find gives npos and substr throws.
  const auto start = manifest.find("MII");
  return manifest.substr(start, manifest.find('"', start) - start);
}

std::string manifestWith(std::string_view key, std::string_view version = "3",
                         std::string_view background = R"({"service_worker": "worker.js"})") {
  // The key, version and background are spliced in as raw JSON, so callers pass a quoted string
  // through jsonString or a bare literal such as 42 or "3.0".
  return R"({"manifest_version": )" + std::string(version) + R"(, "name": "Kadrel", "key": )" + std::string(key) +
         R"(, "background": )" + std::string(background) + "}";
}

// The quotes are added without escaping anything, so the text must need no JSON escapes.
std::string jsonString(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A sound extension folder at `folder`.
void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json", manifestWith(jsonString(shippedKey())));
  // The id file holds the build's identifier followed by a newline, as a sound folder would.
  writeFile(folder / "extension-id.txt", std::string(BuildSettings::extensionIdentifier) + "\n");
  writeFile(folder / "worker.js", "// worker\n");
  writeFile(folder / "engine.js", "// engine\n");
}

TEST(ExtensionVerification, ShippedKeyDerivesTheExtensionIdentifier) {
  const auto key = platform::decodeBase64(shippedKey());
  ASSERT_TRUE(key);
  EXPECT_EQ(ExtensionVerification::derivedExtensionID(*key), BuildSettings::extensionIdentifier);
  // SHA-256 of no bytes begins e3 b0 c4 42 ...: each byte is two letters, "a" + high and low 4 bits.
  EXPECT_EQ(ExtensionVerification::derivedExtensionID({}), "odlameecjipmbmbejkplpemijjgpljce");
}

TEST(ExtensionVerification, FolderChecksGiveTheFirstProblemFound) {
  const std::string key = jsonString(shippedKey());
  std::string brokenKey = shippedKey();
  brokenKey.insert(64, "\\n");  // a JSON escape: the text holds a line break
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string expected;
  };
  // As these cases show, the manifest must be an object. Its manifest_version must be the number
  // 3, and 3.0 also passes. background must be an object whose service_worker is "worker.js". key
  // must be a string whose bytes derive the identifier; a decodable key of another extension gives
  // unverifiedExtensionIdentity. A repeated member name anywhere fails, while text that is not
  // JSON surfaces as JsonError.
  const std::vector<Case> cases = {
      {"sound extension", [](const fs::path&) {}, "passes"},
      {"identifier without line break",
       [](const fs::path& f) { writeFile(f / "extension-id.txt", std::string(BuildSettings::extensionIdentifier)); },
       "passes"},
      {"identifier among white space",
       [](const fs::path& f) {
         // Leading spaces and a tab, a trailing em space and CRLF are all trimmed before the
         // identifier is compared.
         writeFile(f / "extension-id.txt", " \t" + std::string(BuildSettings::extensionIdentifier) + "\u2003\r\n");
       },
       "passes"},
      {"another identifier",
       [](const fs::path& f) { writeFile(f / "extension-id.txt", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"); }, kUnverified},
      {"identifier not UTF-8", [](const fs::path& f) { writeFile(f / "extension-id.txt", "\xff\xfe"); },
       std::string(fileErrorCategory().name()) + " 261"},
      {"no identifier file", [](const fs::path& f) { fs::remove(f / "extension-id.txt"); }, errnoOutcome(ENOENT)},
      {"manifest version 2", [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(key, "2")); },
       kUnverified},
      {"manifest version as text",
       [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(key, "\"3\"")); }, kUnverified},
      {"manifest version 3.0", [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(key, "3.0")); },
       "passes"},
      {"no background",
       [&](const fs::path& f) { writeFile(f / "manifest.json", R"({"manifest_version": 3, "key": )" + key + "}"); },
       kUnverified},
      {"background not an object",
       [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(key, "3", "\"worker.js\"")); },
       kUnverified},
      {"service worker with ./",
       [&](const fs::path& f) {
         // "./worker.js" names the same file but is refused; among these cases only the exact text
         // "worker.js" passes.
         writeFile(f / "manifest.json", manifestWith(key, "3", R"({"service_worker": "./worker.js"})"));
       },
       kUnverified},
      {"no key",
       [](const fs::path& f) {
         writeFile(f / "manifest.json", R"({"manifest_version": 3, "background": {"service_worker": "worker.js"}})");
       },
       kUnverified},
      {"key not text", [](const fs::path& f) { writeFile(f / "manifest.json", manifestWith("42")); }, kUnverified},
      {"key with a line break",
       [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(jsonString(brokenKey))); }, kUnverified},
      {"key of another extension",
       [](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(jsonString("S2FkcmVsIG90aGVyIGtleQ=="))); },
       kWrongIdentity},
      {"manifest not an object", [](const fs::path& f) { writeFile(f / "manifest.json", "[]"); }, kUnverified},
      // A browser may read the last of two members where we read the first.
      {"key given twice, the shipped one first",
       [&](const fs::path& f) {
         writeFile(f / "manifest.json", manifestWith(key + R"(, "key": "S2FkcmVsIG90aGVyIGtleQ==")"));
       },
       kUnverified},
      {"key given twice, once spelt with an escape",
       [&](const fs::path& f) { writeFile(f / "manifest.json", manifestWith(key + R"(, "k\u0065y": )" + key)); },
       kUnverified},
      {"member repeated deep inside",
       [&](const fs::path& f) {
         // Repeats are looked for at every depth, including objects inside arrays.
         writeFile(f / "manifest.json",
                   manifestWith(key, "3", R"({"service_worker": "worker.js", "x": [{"a": 1, "a": 2}]})"));
       },
       kUnverified},
      {"same name in sibling objects",
       [&](const fs::path& f) {
         // Only a repeat within one object counts; the same name in sibling objects passes.
         writeFile(f / "manifest.json",
                   manifestWith(key, "3", R"({"service_worker": "worker.js", "x": [{"a": 1}, {"a": 2}]})"));
       },
       "passes"},
      {"manifest not JSON", [](const fs::path& f) { writeFile(f / "manifest.json", "{\"manifest_version\": 3,"); },
       "JsonError"},
      {"worker.js a folder",
       [](const fs::path& f) {
         // Both scripts must be regular files; a directory under either name counts as missing.
         fs::remove(f / "worker.js");
         fs::create_directory(f / "worker.js");
       },
       kMissingFiles},
      {"engine.js a folder",
       [](const fs::path& f) {
         fs::remove(f / "engine.js");
         fs::create_directory(f / "engine.js");
       },
       kMissingFiles},
      {"engine.js missing", [](const fs::path& f) { fs::remove(f / "engine.js"); }, kMissingFiles},
      {"worker.js a link to a file",
       [](const fs::path& f) {
         fs::rename(f / "worker.js", f / "real.js");
         // A relative link to a real file is still refused, because the script itself is a link.
         fs::create_symlink("real.js", f / "worker.js");
       },
       kLinked},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory, so no change leaks into the next case.
    testing::TemporaryDirectory temporary;
    const fs::path folder = temporary / "ChromeExtension";
    writeExtension(folder);
    c.change(folder);
    EXPECT_EQ(outcomeOf([&] { validateExtension(folder); }), c.expected) << c.name;
  }
}

// A link as the folder itself fails before anything is read. So even a dangling link, whose target
// cannot be opened, gives linkedPath rather than a file error.
TEST(ExtensionVerification, FolderReachedThroughALinkFailsBeforeAnyRead) {
  testing::TemporaryDirectory temporary;
  writeExtension(temporary / "real");
  fs::create_symlink(temporary / "real", temporary / "linked");
  EXPECT_EQ(outcomeOf([&] { validateExtension(temporary / "linked"); }), kLinked);
  // Even when nothing in it could be read.
  fs::create_symlink(temporary / "nowhere", temporary / "dangling");
  EXPECT_EQ(outcomeOf([&] { validateExtension(temporary / "dangling"); }), kLinked);
}

// rejectSymbolicLinks examines each existing component of the path without following it. A tail
// that does not exist yet passes, "." and ".." are accepted, and a link fails whether it is the
// last component, an earlier one, or one reached after "..".
TEST(ExtensionVerification, LinkCheckLooksAtEveryComponentWithoutFollowingIt) {
  testing::TemporaryDirectory temporary;
  fs::create_directories(temporary / "Applications/Kadrel.app/Contents");
  fs::create_symlink(temporary / "Applications", temporary / "Linked");
  fs::create_symlink("Contents", temporary / "Applications/Kadrel.app/Link");
  struct Case {
    fs::path path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {temporary / "Applications/Kadrel.app/Contents", "passes"},
      {temporary / "Applications/Kadrel.app/Contents/not/there/yet", "passes"},
      {temporary / "Applications/./Kadrel.app/../Kadrel.app/Contents/", "passes"},
      {"/", "passes"},
      {temporary / "Linked", kLinked},
      {temporary / "Linked/Kadrel.app", kLinked},
      {temporary / "Applications/Kadrel.app/Link/Info.plist", kLinked},
      {temporary / "Applications/Kadrel.app/Contents/../Link", kLinked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf([&] { rejectSymbolicLinks(c.path); }), c.expected) << c.path;
  }
}

// Any deviation gives nullopt: padding that is missing, short or placed before the end, whitespace
// anywhere, the URL-safe alphabet, or an embedded NUL. Empty text decodes to no bytes. In "TQ==",
// Q is 010000, so the bits left over after the eight bits of 'M' are 0000. R is 010001 and leaves
// 0001, so "TR==" is refused.
TEST(Base64, DecodesOnlyStrictStandardBase64) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    std::string_view text;
    std::optional<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {"", Bytes{}},
      {"TWFu", Bytes{'M', 'a', 'n'}},
      {"TWE=", Bytes{'M', 'a'}},
      {"TQ==", Bytes{'M'}},
      {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
      {"TWFuTQ==", Bytes{'M', 'a', 'n', 'M'}},
      {"TQ", std::nullopt},  // padding required
      {"TQ=", std::nullopt},
      {"T===", std::nullopt},
      {"====", std::nullopt},
      {"TR==", std::nullopt},  // leftover bits not zero
      {"TWF=", std::nullopt},
      {"TQ==TWFu", std::nullopt},  // padding before the end
      {"TW\nFu", std::nullopt},    // nothing skipped
      {"TWFu\n", std::nullopt},
      {" TWFu", std::nullopt},
      {"TW-_", std::nullopt},  // the URL alphabet is another one
      {std::string_view("TW\0u", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::decodeBase64(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace kadrel
