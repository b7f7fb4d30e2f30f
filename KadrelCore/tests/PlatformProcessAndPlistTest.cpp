/*
 * Tests two platform helpers. runDiscardingOutput runs a program through /bin/sh scripts and
 * reports a ChildExit, and propertyListText pulls a text value for one key out of XML or binary
 * property-list bytes. The process tests cover a clean exit, a nonzero exit after writing to both
 * streams, and a self-kill, then check succeeded(). A missing executable must throw
 * std::system_error carrying ENOENT. The property-list test reads one dictionary in both encodings
 * and expects nullopt whenever the value is absent, is not text, or the bytes cannot be parsed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ChildProcess.hpp"
#include "platform/PropertyList.hpp"

namespace kadrel::platform {
namespace {

TEST(ChildProcess, ReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    ChildExit expected;
  };
  // Each case is a shell script. `kill -KILL $$` makes the shell signal itself, so that case
  // expects the signal number with the flag set, while plain exits carry their status with the
  // flag clear. Output on stdout and stderr must not change the reported code.
  for (const Case& c : {Case{"exit 0", {0, false}}, Case{"echo out; echo err >&2; exit 3", {3, false}},
                        Case{"kill -KILL $$", {SIGKILL, true}}}) {
    const std::vector<std::string> arguments = {"-c", c.script};
    EXPECT_EQ(runDiscardingOutput("/bin/sh", arguments), c.expected) << c.script;
  }
  // succeeded() is checked apart from the table: exit 0 counts as success and exit 1 does not.
  EXPECT_TRUE(runDiscardingOutput("/bin/sh", std::vector<std::string>{"-c", "exit 0"}).succeeded());
  EXPECT_FALSE(runDiscardingOutput("/bin/sh", std::vector<std::string>{"-c", "exit 1"}).succeeded());
}

TEST(ChildProcess, ProgramThatCannotStartThrowsTheSystemError) {
  try {
    // Starting a path that does not exist must throw rather than return a ChildExit, so reaching
    // FAIL means no exception came.
    runDiscardingOutput("/nonexistent/tool", {});
    FAIL() << "started a missing program";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

TEST(PropertyList, ReadsTextEntriesOfXmlAndBinaryDictionaries) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.app</string>
  <key>CFBundleVersion</key><integer>7</integer>
</dict></plist>)";
  // {"CFBundleIdentifier": "com.example.app", "CFBundleVersion": 7} in the binary format.
  const std::string binary(
      "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x04\x5f\x10\x12\x43\x46\x42\x75\x6e\x64\x6c\x65\x49\x64\x65"
      "\x6e\x74\x69\x66\x69\x65\x72\x5f\x10\x0f\x43\x46\x42\x75\x6e\x64\x6c\x65\x56\x65\x72\x73\x69\x6f\x6e\x5f\x10"
      "\x0f\x63\x6f\x6d\x2e\x65\x78\x61\x6d\x70\x6c\x65\x2e\x61\x70\x70\x10\x07\x08\x0d\x22\x34\x46\x00\x00\x00\x00"
      "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x48",
      109);
  // A well-formed property list whose root is an array rather than a dictionary, so no key lookup
  // can find anything.
  const std::string array = R"(<plist version="1.0"><array><string>com.example.app</string></array></plist>)";
  struct Case {
    std::string bytes;
    const char* key;
    std::optional<std::string> expected;
  };
  const std::string empty;
  const std::string garbage = "CFBundleIdentifier = com.example.app";
  // Text values are found in both encodings. Integer values, absent keys, an array root, non-plist
  // text, empty input and the binary file cut to 60 of its 109 bytes all give nullopt instead of
  // throwing.
  const std::vector<Case> cases = {
      {xml, "CFBundleIdentifier", "com.example.app"}, {binary, "CFBundleIdentifier", "com.example.app"},
      {xml, "CFBundleVersion", std::nullopt},  // not text
      {binary, "CFBundleVersion", std::nullopt},      {xml, "CFBundleName", std::nullopt},
      {array, "CFBundleIdentifier", std::nullopt},    {garbage, "CFBundleIdentifier", std::nullopt},
      {empty, "CFBundleIdentifier", std::nullopt},    {binary.substr(0, 60), "CFBundleIdentifier", std::nullopt},
  };
  for (const Case& c : cases) {
    // The failure message shows the first 40 bytes and the key, so failing cases can be told
    // apart.
    EXPECT_EQ(propertyListText(c.bytes, c.key), c.expected) << c.bytes.substr(0, 40) << " " << c.key;
  }
}

}  // namespace
}  // namespace kadrel::platform
