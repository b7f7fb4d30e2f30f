// kadrel: the command line of the Kadrel desktop. Every failure ends as one
// line on standard error, control characters escaped: usage errors with
// status 2, everything else with 1.

#include <CLI/CLI.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <kadrel/Version.hpp>

#include "cli/Commands.hpp"
#include "cli/Text.hpp"

namespace {

int fail(std::string_view line) {
  std::cout.flush();
  std::cerr << "kadrel: " << kadrel::cli::printable(kadrel::cli::oneLine(line)) << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Kadrel: record, restore and inspect window layouts on the X desktop.", "kadrel");
  app.require_subcommand(1);
  app.set_version_flag("--version", "kadrel " + std::string(kadrel::Version::string), "Print the version and exit");
  kadrel::cli::addBridgeCommands(app);
  kadrel::cli::addSceneFileCommands(app);
  kadrel::cli::addDesktopCommands(app);
  kadrel::cli::addPreviewCommand(app);
  kadrel::cli::addConfigCommands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and the like end well; every usage error is one line and 2.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::cerr << "kadrel: " << kadrel::cli::printable(kadrel::cli::oneLine(error.what()))
              << ". Run the command with --help for its usage.\n";
    return 2;
  } catch (const kadrel::cli::CommandFailure& failure) {
    return fail(failure.what());
  } catch (const kadrel::cli::ExitStatus& exit) {
    std::cout.flush();
    return exit.status;
  } catch (const std::filesystem::filesystem_error& error) {
    // The library's text repeats the paths in brackets; name the path first
    // and the reason after it.
    const std::string path = error.path1().empty() ? std::string() : error.path1().string() + ": ";
    return fail(path + error.code().message() + ". Check the path and its permissions, then try again.");
  } catch (const std::system_error& error) {
    return fail(std::string(error.what()) + ". Check the files involved and their permissions, then try again.");
  } catch (const std::exception& error) {
    return fail(std::string(error.what()) + ". Check the files involved, then try again.");
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
