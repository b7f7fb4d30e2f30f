/*
 * Runs the built kadrel over a table of argument lists and checks one exit convention for the
 * whole command line. Any --help exits 0. A usage mistake exits 2: a missing subcommand or
 * operand, an unknown option or a bad value. A runtime failure exits 1. Each case also names a
 * text that must appear, in standard output on success and in standard error otherwise, and every
 * failing run must print exactly one error line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunKadrel.hpp"
#include "kadrel/testing/TemporaryHome.hpp"

namespace kadrel::cli_test {
namespace {

using ::testing::HasSubstr;

TEST(KadrelProgram, ExitsZeroForHelpTwoForUsageAndOneForErrors) {
  const testing::TemporaryHome home;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* shown;  // in standard output for 0, standard error otherwise
  };
  const Case cases[] = {
      {{"--help"}, 0, "bridge"},
      {{"bridge", "--help"}, 0, "uninstall"},
      {{"bridge", "install", "--help"}, 0, "--skip-signature-check"},
      {{"bridge", "status", "--help"}, 0, "--bundle"},
      {{"bridge", "uninstall", "--help"}, 0, "Remove"},
      {{"scenes", "--help"}, 0, "check"},
      {{"scenes", "check", "--help"}, 0, "--pictures"},
      {{"scenes", "show", "--help"}, 0, "--json"},
      {{"list", "--help"}, 0, "--x-display"},
      {{"status", "--help"}, 0, "--socket-folder"},
      {{"select", "--help"}, 0, "SCENE"},
      {{"restore", "--help"}, 0, "SCENE"},
      {{"new", "--help"}, 0, "--display"},
      {{"rename", "--help"}, 0, "NAME"},
      {{"delete", "--help"}, 0, "SCENE"},
      {{"record", "--help"}, 0, "SCENE"},
      {{"wallpaper", "--help"}, 0, "FILE"},
      {{"preview", "--help"}, 0, "--width"},
      {{"config", "check", "--help"}, 0, "--file"},
      {{"reload", "--help"}, 0, "--socket-folder"},
      {{"config"}, 2, "subcommand"},
      {{}, 2, "subcommand"},
      {{"bridge"}, 2, "subcommand"},
      {{"frobnicate"}, 2, "subcommand"},
      {{"scenes", "check"}, 2, "FILE_OR_FOLDER"},
      {{"preview", "Work"}, 2, "--output"},
      {{"preview", "Work", "-o", "x.png", "--width", "0"}, 2, "--width"},
      {{"list", "--bogus"}, 2, "--bogus"},
      {{"scenes", "show", "/nonexistent/kadrel"}, 1, "kadrel: /nonexistent/kadrel does not exist"},
      {{"list", "--socket-folder", "/nonexistent/kadrel"}, 1, "kadrel: Kadrel is not running"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += argument + " ";
    // Labels any failure with the arguments, each followed by a space, e.g. "bridge install --help
    // "; the empty argument list traces as an empty string.
    SCOPED_TRACE(joined);
    const Result run = runKadrel(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_THAT(c.status == 0 ? run.out : run.err, HasSubstr(c.shown));
    if (c.status != 0) {
      // lineCount counts an unterminated last line, so both "x" and "x\n" count as one.
      EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    }
  }
}

}  // namespace
}  // namespace kadrel::cli_test
