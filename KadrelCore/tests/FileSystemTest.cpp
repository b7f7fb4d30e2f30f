/*
 * Exercises the kadrel::files layer against real files in temporary folders: atomic and exclusive
 * writes with exact modes whatever the umask, bounded reads, and existence and attribute queries
 * that never mistake an unreadable path for a missing one. Moves, swaps, copies and removals are
 * checked to leave nothing half done when they fail. Directory handles are checked to keep working
 * in the folder they opened after it is swapped for a link, and to refuse links on the way when
 * opening anew. The helpers at the top read back content, modes and names with plain POSIX and
 * standard calls, so results do not depend on the code under test, and errorOf turns each expected
 * failure into a code compared with std::errc values.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kadrel/testing/Nobody.hpp"
#include "kadrel/testing/ScopedVariable.hpp"
#include "kadrel/testing/TemporaryDirectory.hpp"
#include "platform/FileSystem.hpp"

namespace kadrel::files {
namespace {

using testing::ScopedVariable;
using testing::TemporaryDirectory;

// Writes the text and then sets the mode with chmod, so the mode is exact whatever the umask; the
// ASSERT in this void helper only returns from it, and the calling test goes on.
void put(const Path& path, std::string_view text, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string contentOf(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a link reports its own bits rather than its target's, and masks to the 0777
// permission bits; on failure a non-fatal failure is recorded and the zeroed status gives 0.
mode_t modeOf(const Path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

// Returns bare names in listDirectory's order; the tests compare it with sorted lists, so they
// rely on that order being sorted.
std::vector<std::string> namesIn(const Path& folder) {
  std::vector<std::string> names;
  for (const Path& entry : listDirectory(folder)) names.push_back(entry.filename());
  return names;
}

// The error a file operation throws; an empty code when it throws nothing.
std::error_code errorOf(const std::function<void()>& operation) {
  // Only filesystem_error is turned into a code; any other exception escapes and fails the test.
  try {
    operation();
  } catch (const std::filesystem::filesystem_error& error) {
    return error.code();
  }
  return {};
}

// Sets the process-wide umask for a scope; umask returns the old mask, which the destructor puts
// back, so later tests see the mask they started with.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(FileSystem, WriteAtomicallyGivesExactlyTheModeAskedWhateverTheUmask) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // A mask of 0777 would clear every bit of a file created through the umask, so the 0600 it still
  // yields shows writeAtomically sets the mode itself.
  for (const Case c : {Case{0, 0600}, Case{0022, 0640}, Case{0077, 0644}, Case{0777, 0600}}) {
    TemporaryDirectory folder;
    const ScopedUmask umask(c.umask);
    const Path target = folder / "scenes.json";
    writeAtomically(target, "first", c.mode);
    EXPECT_EQ(contentOf(target), "first");
    EXPECT_EQ(modeOf(target), c.mode) << std::oct << c.umask;

    // The old file is widened to 0666 so that a replacement inheriting its mode would show up as a
    // wrong mode below.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    // Seventeen bytes: six of "second", one NUL and ten of "with a NUL", so the write must not
    // stop at the NUL.
    writeAtomically(target, std::string("second\0with a NUL", 17), c.mode);
    EXPECT_EQ(contentOf(target), std::string("second\0with a NUL", 17));
    EXPECT_EQ(modeOf(target), c.mode) << "a replaced file takes the new mode";
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"scenes.json"}) << "no temporary file remains";
  }
}

TEST(FileSystem, WriteAtomicallyFailureLeavesTargetAndFolderAsTheyWere) {
  TemporaryDirectory folder;
  const Path target = folder / "scenes.json";
  put(target, "old");
  const auto expectUntouched = [&](std::error_code error, std::errc expected) {
    EXPECT_EQ(error, expected) << error.message();
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"scenes.json"});
  };

  {  // The write itself fails part way: only four bytes may be written.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The soft limit drops to 4 bytes but the hard limit stays, so the process can raise it back
    // afterwards without privilege.
    const rlimit tiny{4, previous.rlim_max};
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // Both the limit and the handler are restored before any check, so a failing check cannot
    // leave the rest of the run limited.
    const std::error_code error = errorOf([&] { writeAtomically(target, "longer than four bytes"); });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    expectUntouched(error, std::errc::file_too_large);
  }

  if (::geteuid() != 0) {  // permissions do not bind the superuser
    // Read and search without write: no temporary file can be made in the folder; write permission
    // comes back before the checks so the folder can still be cleaned up.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0500), 0);
    const std::error_code error = errorOf([&] { writeAtomically(target, "new"); });
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
    expectUntouched(error, std::errc::permission_denied);
  }

  // The rename fails: the target path holds a folder with entries.
  const Path occupied = folder / "occupied";
  ASSERT_TRUE(std::filesystem::create_directory(occupied));
  put(occupied / "kept", "kept");
  const std::error_code error = errorOf([&] { writeAtomically(occupied, "new"); });
  EXPECT_EQ(error, std::errc::is_a_directory) << error.message();
  EXPECT_EQ(contentOf(occupied / "kept"), "kept");
  // The listing after the failure shows no temporary file left beside the folder, and the folder's
  // own entry kept.
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"occupied", "scenes.json"}));
}

TEST(FileSystem, WriteAtomicallyReplacesALinkInsteadOfWritingThroughIt) {
  TemporaryDirectory folder;
  put(folder / "elsewhere", "outside");
  std::filesystem::create_symlink("elsewhere", folder / "scenes.json");
  writeAtomically(folder / "scenes.json", "new");
  // attributes does not follow links, so regular here means the link itself was replaced, while
  // elsewhere keeps its old content.
  EXPECT_EQ(attributes(folder / "scenes.json")->type, FileType::regular);
  EXPECT_EQ(contentOf(folder / "scenes.json"), "new");
  EXPECT_EQ(contentOf(folder / "elsewhere"), "outside");
}

TEST(FileSystem, CreateFileRefusesAnythingAlreadyAtThePath) {
  TemporaryDirectory folder;
  put(folder / "file", "old");
  std::filesystem::create_directory(folder / "folder");
  std::filesystem::create_symlink("nowhere", folder / "dangling");
  // A dangling link counts as something at the path: creation is refused rather than following it
  // to make nowhere.
  for (const char* name : {"file", "folder", "dangling"}) {
    const std::optional<Attributes> before = attributes(folder / name);
    EXPECT_EQ(errorOf([&] { createFile(folder / name, "new"); }), std::errc::file_exists) << name;
    // Comparing whole attributes shows type, size and permissions unchanged after each refusal.
    EXPECT_EQ(attributes(folder / name), before) << name;
  }
  EXPECT_EQ(contentOf(folder / "file"), "old");
  EXPECT_FALSE(files::exists(folder / "nowhere")) << "the link was not followed";

  // Under a 0777 umask a mode taken through the umask would be 0000, so 0600 shows createFile sets
  // it explicitly.
  const ScopedUmask umask(0777);
  createFile(folder / "manifest.json", "{}", 0600);
  EXPECT_EQ(contentOf(folder / "manifest.json"), "{}");
  EXPECT_EQ(modeOf(folder / "manifest.json"), 0600);
}

TEST(FileSystem, ReadFileReturnsTheWholeContentOrAnError) {
  TemporaryDirectory folder;
  // 3 << 20 is 3145728 bytes; each byte is i * 7919 % 251, so for i = 1 it is 138, and every
  // multiple of 251 gives a zero byte.
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  for (const std::string& content : {std::string(), std::string("a\0b", 3), large}) {
    put(folder / "file", content);
    EXPECT_EQ(readFile(folder / "file"), content);
  }

  put(folder / "ten", "0123456789");
  // A limit equal to the size is allowed, while the case with 9 below fails with file_too_large,
  // so the limit is the largest size accepted.
  EXPECT_EQ(readFile(folder / "ten", 10), "0123456789");
  std::filesystem::create_symlink("ten", folder / "link");
  EXPECT_EQ(readFile(folder / "link"), "0123456789") << "reading follows links";
  // A named pipe with no writer; the pipe case below expects an error rather than a blocked read.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::uintmax_t maxBytes;
    std::errc error;
  };
  for (const Case c : {Case{"missing", kNoSizeLimit, std::errc::no_such_file_or_directory},
                       Case{".", kNoSizeLimit, std::errc::is_a_directory},
                       Case{"pipe", kNoSizeLimit, std::errc::invalid_argument},  // and no hang
                       Case{"ten", 9, std::errc::file_too_large}}) {
    EXPECT_EQ(errorOf([&] { readFile(folder / c.name, c.maxBytes); }), c.error) << c.name;
  }
}

// "Absent" must mean absent: a folder that cannot be searched hides what is
// in it, and a caller that took that for "nothing there" would start afresh.
TEST(FileSystem, ExistsAnswersAbsentOnlyForAMissingItemAndThrowsOtherwise) {
  TemporaryDirectory folder;
  put(folder / "file", "x", 0600);
  // A path through a regular file is an error, not an absent item, so exists throws
  // not_a_directory.
  EXPECT_EQ(errorOf([&] { files::exists(folder / "file" / "child"); }), std::errc::not_a_directory);
  // The locked-folder part needs a process that can drop to an unprivileged user, since
  // permissions do not bind the superuser.
  if (!testing::canBecomeNobody()) GTEST_SKIP() << "needs root to act as an unprivileged user";
  ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0700), 0);
  put(folder / "locked" / "inside", "x", 0600);
  const std::string answer = testing::asNobody(folder.path(), [&] {
    files::setPermissions(folder / "locked", 0);
    std::string result;
    // An existing and a missing name inside the unsearchable folder both give EACCES, while a
    // missing name in the searchable parent gives no, hence the expected answer.
    for (const char* name : {"inside", "missing"}) {
      try {
        result += files::exists(folder / "locked" / name) ? "yes " : "no ";
      } catch (const std::filesystem::filesystem_error& error) {
        result += error.code() == std::errc::permission_denied ? "EACCES " : "other ";
      }
    }
    return result + (files::exists(folder / "missing") ? "yes" : "no");
  });
  EXPECT_EQ(answer, "EACCES EACCES no");
}

TEST(FileSystem, CreatingBelowATrustedFolderFollowsLinksAboveItOnly) {
  TemporaryDirectory folder;
  ASSERT_EQ(::mkdir((folder / "real-home").c_str(), 0700), 0);
  // home is a link to real-home, and links at or above the trusted folder are followed, so the new
  // folders land inside real-home with mode 0700.
  std::filesystem::create_directory_symlink("real-home", folder / "home");
  const Directory made = Directory::createBelow(folder / "home", folder / "home" / "Kadrel" / "Desktop", 0700);
  EXPECT_EQ(made.path(), folder / "home" / "Kadrel" / "Desktop");
  EXPECT_EQ(attributes(folder / "real-home" / "Kadrel" / "Desktop")->permissions, 0700u);

  ASSERT_EQ(::mkdir((folder / "elsewhere").c_str(), 0755), 0);
  // A link planted below the trusted folder is refused with ELOOP, and nothing is created in the
  // folder it points to.
  std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "real-home" / "Kadrel" / "planted");
  EXPECT_EQ(errorOf([&] { Directory::createBelow(folder / "home", folder / "home" / "Kadrel" / "planted" / "x"); }),
            std::errc::too_many_symbolic_link_levels);
  EXPECT_FALSE(files::exists(folder / "elsewhere" / "x"));
  // Outside the trusted folder every step is checked, as create() does.
  EXPECT_EQ(errorOf([&] { Directory::createBelow(folder / "real-home" / "Kadrel", folder / "home" / "y"); }),
            std::errc::too_many_symbolic_link_levels);
}

TEST(FileSystem, AttributesDescribeThePathItselfNeverALinkTarget) {
  TemporaryDirectory folder;
  put(folder / "file", "12345", 0640);
  ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0750), 0);
  std::filesystem::create_symlink("file", folder / "link");
  std::filesystem::create_symlink("nowhere", folder / "dangling");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::optional<FileType> type;
    bool exists;
  };
  for (const Case c : {Case{"file", FileType::regular, true}, Case{"folder", FileType::directory, true},
                       Case{"link", FileType::symbolicLink, true}, Case{"dangling", FileType::symbolicLink, false},
                       Case{"pipe", FileType::other, true}, Case{"missing", std::nullopt, false}}) {
    // attributes describes the path itself, so link and dangling are both symbolicLink, while
    // exists follows links and calls the dangling one absent.
    const std::optional<Attributes> found = attributes(folder / c.name);
    EXPECT_EQ(found ? std::optional(found->type) : std::nullopt, c.type) << c.name;
    EXPECT_EQ(files::exists(folder / c.name), c.exists) << c.name << ": exists follows links";
  }
  // Attributes holds type, size and permission bits: five bytes and 0640 here.
  EXPECT_EQ(attributes(folder / "file"), (Attributes{FileType::regular, 5, 0640}));
  EXPECT_EQ(attributes(folder / "folder")->permissions, 0750);
  // requiredAttributes does not follow links either, and throws where attributes returns empty for
  // a missing path; neither hides not_a_directory.
  EXPECT_EQ(requiredAttributes(folder / "link").type, FileType::symbolicLink);
  EXPECT_EQ(errorOf([&] { requiredAttributes(folder / "missing"); }), std::errc::no_such_file_or_directory);
  EXPECT_EQ(errorOf([&] { attributes(folder / "file" / "child"); }), std::errc::not_a_directory);
}

TEST(FileSystem, IsExecutableFileWantsARegularFileTheUserMayRun) {
  TemporaryDirectory folder;
  put(folder / "tool", "#!/bin/sh\n", 0700);
  put(folder / "data", "", 0600);
  std::filesystem::create_symlink("tool", folder / "link");
  struct Case {
    const char* name;
    bool executable;
  };
  for (const Case c :
       {Case{"tool", true}, Case{"link", true}, Case{"data", false}, Case{".", false}, Case{"missing", false}}) {
    // The link counts because its target is a runnable regular file; a folder and a missing path
    // give false rather than an error.
    EXPECT_EQ(isExecutableFile(folder / c.name), c.executable) << c.name;
  }
}

TEST(FileSystem, ExchangeSwapsTwoItemsInOneStep) {
  TemporaryDirectory folder;
  const Path installed = folder / "ChromeExtension";
  const Path staging = folder / ".ChromeExtension-NEW";
  std::filesystem::create_directory(installed);
  std::filesystem::create_directory(staging);
  put(installed / "engine.js", "old");
  put(staging / "engine.js", "new");

  // After one exchange each name holds the other's former contents, and both names are still
  // present.
  exchange(staging, installed);
  EXPECT_EQ(contentOf(installed / "engine.js"), "new");
  EXPECT_EQ(contentOf(staging / "engine.js"), "old");

  put(folder / "file", "file");
  exchange(folder / "file", staging);  // a file and a folder swap too
  // staging is now the file, and the name file now holds the folder with the old engine.js.
  EXPECT_EQ(contentOf(staging), "file");
  EXPECT_EQ(contentOf(folder / "file" / "engine.js"), "old");

  // A failed exchange carries both paths in the error and leaves the existing side as it was.
  try {
    exchange(folder / "missing", installed);
    ADD_FAILURE() << "exchange with a missing side succeeded";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(error.path1(), folder / "missing");
    EXPECT_EQ(error.path2(), installed);
  }
  EXPECT_EQ(contentOf(installed / "engine.js"), "new");
  EXPECT_FALSE(files::exists(folder / "missing"));
}

TEST(FileSystem, MoveItemNeverReplacesWhileRenameDoes) {
  TemporaryDirectory folder;
  put(folder / "a", "a");
  put(folder / "b", "b");
  std::filesystem::create_directory(folder / "empty");
  for (const char* occupied : {"b", "empty"}) {
    // moveItem refuses even an empty folder at the destination, where a plain rename could replace
    // it.
    EXPECT_EQ(errorOf([&] { moveItem(folder / "a", folder / occupied); }), std::errc::file_exists) << occupied;
  }
  EXPECT_EQ(contentOf(folder / "a"), "a");
  EXPECT_EQ(contentOf(folder / "b"), "b");

  moveItem(folder / "a", folder / "c");
  EXPECT_FALSE(files::exists(folder / "a"));
  EXPECT_EQ(contentOf(folder / "c"), "a");

  // rename replaces b, so a's content ends up under b and only b and empty are left.
  files::rename(folder / "c", folder / "b");
  EXPECT_EQ(contentOf(folder / "b"), "a");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"b", "empty"}));
}

TEST(FileSystem, CopyRecursivelyMakesAPrivateCopyThatKeepsLinksAsLinks) {
  TemporaryDirectory folder;
  const Path source = folder / "source";
  ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((source / "sub").c_str(), 0755), 0);
  put(source / "manifest.json", "{}", 0644);
  put(source / ".hidden", "hidden", 0600);
  put(source / "sub" / "engine.js", "engine", 0755);
  std::filesystem::create_symlink("../manifest.json", source / "sub" / "link");
  std::filesystem::create_symlink("sub", source / "folderLink");

  const Path copy = folder / "copy";
  // The destination does not exist yet; the failure test below shows an existing folder is
  // refused.
  copyRecursively(source, copy);

  // Byte-wise order puts .hidden before folderLink, and each folder such as sub before its
  // entries.
  const std::vector<std::string> expected = {".hidden", "folderLink",    "manifest.json",
                                             "sub",     "sub/engine.js", "sub/link"};
  for (const Path& root : {source, copy}) {
    std::vector<std::string> listed;
    for (const Path& entry : listRecursively(root)) listed.push_back(entry.lexically_relative(root));
    EXPECT_EQ(listed, expected) << root << ": folders come before their entries, links are not descended";
  }
  EXPECT_EQ(namesIn(copy), (std::vector<std::string>{".hidden", "folderLink", "manifest.json", "sub"}));
  // Source modes of 0755 and 0644 are not kept: every folder comes out 0700 and every file 0600.
  EXPECT_EQ(modeOf(copy), 0700);
  for (const std::string& name : expected) {
    const Path original = source / name;
    const Path copied = copy / name;
    // attributes does not follow links, so folderLink and sub/link take the symbolicLink branch
    // and are checked by their stored target text, such as ../manifest.json.
    switch (attributes(copied)->type) {
      case FileType::directory: EXPECT_EQ(modeOf(copied), 0700) << name; break;
      case FileType::regular:
        EXPECT_EQ(modeOf(copied), 0600) << name;
        EXPECT_EQ(contentOf(copied), contentOf(original)) << name;
        break;
      case FileType::symbolicLink:
        EXPECT_EQ(std::filesystem::read_symlink(copied), std::filesystem::read_symlink(original)) << name;
        break;
      case FileType::other: ADD_FAILURE() << name;
    }
  }
}

TEST(FileSystem, CopyRecursivelyFailsWithoutLeavingAPartialCopy) {
  TemporaryDirectory folder;
  const Path source = folder / "source";
  std::filesystem::create_directories(source / "a");
  put(source / "a" / "file", "file");
  std::filesystem::create_directory(folder / "existing");
  put(folder / "existing" / "kept", "kept");

  // Copying onto an existing folder is refused before anything is written into it.
  EXPECT_EQ(errorOf([&] { copyRecursively(source, folder / "existing"); }), std::errc::file_exists);
  EXPECT_EQ(namesIn(folder / "existing"), std::vector<std::string>{"kept"});

  EXPECT_EQ(errorOf([&] { copyRecursively(folder / "missing", folder / "copy"); }),
            std::errc::no_such_file_or_directory);
  ASSERT_EQ(::mkfifo((source / "z-pipe").c_str(), 0600), 0);  // met after "a" has been copied
  // A pipe cannot be copied; the partial copy is then removed entirely, so no copy folder remains.
  EXPECT_EQ(errorOf([&] { copyRecursively(source, folder / "copy"); }), std::errc::not_supported);
  EXPECT_FALSE(attributes(folder / "copy"));
  // copyFile refuses a pipe with a different code than copyRecursively gives, and also leaves
  // nothing behind.
  EXPECT_EQ(errorOf([&] { copyFile(source / "z-pipe", folder / "copy"); }), std::errc::invalid_argument);
  EXPECT_FALSE(attributes(folder / "copy"));
}

TEST(FileSystem, RemoveAllDeletesATreeButNothingItsLinksPointTo) {
  TemporaryDirectory folder;
  const Path tree = folder / "tree";
  std::filesystem::create_directories(tree / "a" / "b");
  put(tree / "a" / "b" / "file", "file");
  std::filesystem::create_directory(folder / "outside");
  put(folder / "outside" / "kept", "kept");
  // A relative link from tree/a to outside, two levels up.
  std::filesystem::create_directory_symlink("../../outside", tree / "a" / "link");

  // removeAll deletes the link, not the folder it points to, and returns true because something
  // was removed.
  EXPECT_TRUE(removeAll(tree));
  EXPECT_FALSE(attributes(tree));
  EXPECT_EQ(contentOf(folder / "outside" / "kept"), "kept");
  EXPECT_FALSE(removeAll(tree)) << "nothing left to remove is no error";
  // Also run on the absent tree, where it must not throw.
  removeAllIgnoringErrors(tree);

  // remove is not recursive: a non-empty folder fails, and a missing path is an error here, unlike
  // removeAll.
  EXPECT_EQ(errorOf([&] { files::remove(folder / "outside"); }), std::errc::directory_not_empty);
  EXPECT_EQ(errorOf([&] { files::remove(tree); }), std::errc::no_such_file_or_directory);
  files::remove(folder / "outside" / "kept");
  files::remove(folder / "outside");
  EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(FileSystem, CreateDirectoriesGivesOnlyNewFoldersTheMode) {
  for (const mode_t mask : {mode_t{0}, mode_t{0777}}) {
    TemporaryDirectory folder;
    const ScopedUmask umask(mask);
    const Path existing = folder / "Application Support";
    ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
    // mkdir applies the umask, so under 0777 the folder would start as 0000; chmod sets it to 0755
    // in both rounds.
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);

    createDirectories(existing / "Kadrel" / "WindowSnapshots");
    EXPECT_EQ(modeOf(existing), 0755) << "an existing parent keeps its mode";
    EXPECT_EQ(modeOf(existing / "Kadrel"), 0700);
    EXPECT_EQ(modeOf(existing / "Kadrel" / "WindowSnapshots"), 0700);
    createDirectories(existing / "Kadrel");  // already there: no error

    put(folder / "file", "");
    // A file in the path gives not_a_directory instead of being treated as a folder.
    EXPECT_EQ(errorOf([&] { createDirectories(folder / "file" / "child"); }), std::errc::not_a_directory);
  }
}

TEST(FileSystem, ReadFileNoFollowRefusesALinkOrAnythingButAFile) {
  TemporaryDirectory folder;
  put(folder / "picture.png", "picture");
  put(folder / "elsewhere", "elsewhere");
  std::filesystem::create_symlink("elsewhere", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder");

  EXPECT_EQ(readFileNoFollow(folder / "picture.png"), "picture");
  // A link is refused rather than followed, with ELOOP, even though its target is a readable file.
  EXPECT_EQ(errorOf([&] { readFileNoFollow(folder / "link"); }), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(errorOf([&] { readFileNoFollow(folder / "pipe"); }), std::errc::invalid_argument) << "without blocking";
  EXPECT_EQ(errorOf([&] { readFileNoFollow(folder / "folder"); }), std::errc::is_a_directory);
  // picture is seven bytes, one over the limit of 6.
  EXPECT_EQ(errorOf([&] { readFileNoFollow(folder / "picture.png", 6); }), std::errc::file_too_large);
  EXPECT_EQ(errorOf([&] { readFileNoFollow(folder / "missing"); }), std::errc::no_such_file_or_directory);
}

TEST(FileSystem, LinkAtomicallyNamesTheVeryFileReadOrRefusesChangingNothing) {
  TemporaryDirectory folder;
  const Path file = folder / "scenes.json";
  const Path to = folder / "backup.json";
  // reset clears every entry left by the previous case, then recreates scenes.json at 0644 and a
  // backup.json holding old.
  const auto reset = [&] {
    for (const Path& entry : listDirectory(folder.path())) std::filesystem::remove(entry);
    put(file, "read", 0644);
    put(to, "old");
  };

  reset();
  {
    const OpenFile opened = OpenFile::open(file);
    const std::string bytes = opened.read(64);
    EXPECT_EQ(bytes, "read");
    // The read of up to 64 bytes leaves the string with capacity for at least 4 + 64 = 68 bytes.
    EXPECT_GE(bytes.capacity(), bytes.size() + 64);
    // linkAtomically gives the opened file the name backup.json in that folder, replacing the old
    // backup, and reports success as true.
    EXPECT_TRUE(opened.linkAtomically(Directory::open(folder.path()), "backup.json"));
  }
  EXPECT_EQ(contentOf(to), "read");
  // A hard link shares the inode, so 0600 here means scenes.json itself was made private too,
  // though written as 0644; the link count of 2 shows both names reach one file.
  EXPECT_EQ(modeOf(to), 0600u);
  EXPECT_EQ(std::filesystem::hard_link_count(to), 2u);
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"backup.json", "scenes.json"}));

  // Each way the name could reach another file, or a file that changed.
  const std::vector<std::pair<const char*, std::function<void()>>> refusals{
      {"another name", [&] { std::filesystem::create_hard_link(file, folder / "elsewhere.json"); }},
      {"written since", [&] { put(file, "written", 0644); }},
      {"swapped",
       [&] {
         put(folder / "other.json", "other", 0644);
         std::filesystem::rename(folder / "other.json", file);
       }},
      {"a link now",
       [&] {
         std::filesystem::rename(file, folder / "moved.json");
         std::filesystem::create_symlink("moved.json", file);
       }},
  };
  // Each case meddles after the read; the call must then return false, leave the old backup and
  // change no names.
  for (const auto& [name, meddle] : refusals) {
    reset();
    const OpenFile opened = OpenFile::open(file);
    EXPECT_EQ(opened.read(), "read") << name;
    meddle();
    // Names are taken after meddling, since the meddling itself adds or moves entries.
    const std::vector<std::string> names = namesIn(folder.path());
    EXPECT_FALSE(opened.linkAtomically(Directory::open(folder.path()), "backup.json")) << name;
    EXPECT_EQ(contentOf(to), "old") << name;
    EXPECT_EQ(namesIn(folder.path()), names) << name;
  }
}

TEST(FileSystem, RemoveStaleTemporariesRemovesOnlyFilesNamedAsAtomicWritesNameThem) {
  TemporaryDirectory folder;
  const std::string uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
  // Both cases of hex digits count; the second name is in lower case.
  const std::vector<std::string> stale = {"." + uuid + ".tmp", ".0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e.tmp"};
  // Kept: no leading dot, an extra suffix, a 35-character id, a non-id, an upper-case suffix, and
  // braces around 34 characters that reach the same 36-character length.
  const std::vector<std::string> kept = {
      "scenes.json",   uuid + ".tmp",       "." + uuid + ".tmp.json",           "." + uuid.substr(1) + ".tmp",
      ".notauuid.tmp", "." + uuid + ".TMP", ".{" + uuid.substr(1, 34) + "}.tmp"};
  for (const std::string& name : stale) put(folder / name, "half");
  for (const std::string& name : kept) put(folder / name, "keep");
  // A folder of the pattern is no temporary file of ours.
  const std::string folderName = ".1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.tmp";
  std::filesystem::create_directory(folder / folderName);

  removeStaleTemporaries(folder.path());
  std::vector<std::string> expected = kept;
  expected.push_back(folderName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder.path()), expected);
  removeStaleTemporaries(folder / "missing");  // nothing to do is no failure
}

// A folder swapped for a link while work goes on in it: the work stays in
// the folder that was opened, and opening anew is refused.
TEST(FileSystem, DirectoryWorkStaysInTheFolderOpenedAndRefusesLinksOnTheWay) {
  // With umask 0022 a folder made through the umask would be 0755, so the 0700 checked below is
  // set by Directory::create, for the new Library parent too.
  const ScopedUmask umask(0022);
  TemporaryDirectory root;
  const Path kadrel = root / "Library" / "Kadrel";
  const Directory opened = Directory::create(kadrel);
  EXPECT_EQ(modeOf(root / "Library"), 0700);
  EXPECT_EQ(modeOf(kadrel), 0700);

  // Swap the folder for a link to a decoy, as another process could.
  const Path decoy = root / "decoy";
  std::filesystem::create_directory(decoy);
  // The opened handle still refers to the folder now named moved, while the path Kadrel leads to
  // the decoy.
  std::filesystem::rename(kadrel, root / "Library" / "moved");
  std::filesystem::create_directory_symlink(decoy, kadrel);

  // Each call takes the handle and a name relative to it, so the work lands in moved and nothing
  // in decoy.
  writeAtomically(opened, "manifest.json", "{}");
  std::filesystem::create_directories(root / "source" / "sub");
  put(root / "source" / "sub" / "a.js", "a");
  copyRecursively(root / "source", opened, "staging");
  moveItem(opened, "staging", "installed");
  {
    // A live Replacement holds its name, so a second one for the same name fails with file_exists;
    // once it goes out of scope without further calls, the listing of moved no longer shows it.
    const Replacement pending(opened, ".pending.json", "unused");
    EXPECT_EQ(errorOf([&] { Replacement(opened, ".pending.json", "again"); }), std::errc::file_exists);
  }
  EXPECT_EQ(namesIn(decoy), std::vector<std::string>{}) << "nothing went through the link";
  EXPECT_EQ(namesIn(root / "Library" / "moved"), (std::vector<std::string>{"installed", "manifest.json"}));
  EXPECT_EQ(contentOf(root / "Library" / "moved" / "installed" / "sub" / "a.js"), "a");
  // listRecursively on a handle gives paths relative to it with their types, folders before their
  // entries.
  EXPECT_EQ(listRecursively(opened), (std::vector<Entry>{{"installed", FileType::directory},
                                                         {"installed/sub", FileType::directory},
                                                         {"installed/sub/a.js", FileType::regular},
                                                         {"manifest.json", FileType::regular}}));
  EXPECT_EQ(readFile(opened, "manifest.json"), "{}");

  // The third path passes through the Kadrel link before the .., so it is refused too rather than
  // resolved by text.
  for (const Path& through : {kadrel, kadrel / "installed", root / "Library" / "Kadrel" / ".." / "Kadrel" / "x"}) {
    EXPECT_EQ(errorOf([&] { Directory::open(through); }), std::errc::too_many_symbolic_link_levels) << through;
    EXPECT_EQ(errorOf([&] { Directory::create(through); }), std::errc::too_many_symbolic_link_levels) << through;
  }
  EXPECT_EQ(namesIn(decoy), std::vector<std::string>{});
  put(root / "file", "");
  EXPECT_EQ(errorOf([&] { Directory::create(root / "file" / "child"); }), std::errc::not_a_directory);
}

TEST(FileSystem, AFolderLockIsHeldUntilItsHolderGoesAndWaitedForOnlySoLong) {
  TemporaryDirectory folder;
  std::optional<Directory> holder = Directory::open(folder.path());
  // A zero wait takes the lock at once or fails; here nothing else holds it.
  holder->lockExclusively(std::chrono::milliseconds(0));
  const Directory other = Directory::open(folder.path());
  // A second handle to the same folder is excluded even in the same process, and gives up after
  // waiting up to 20 ms with operation_would_block.
  EXPECT_EQ(errorOf([&] { other.lockExclusively(std::chrono::milliseconds(20)); }), std::errc::operation_would_block);
  // Destroying the holder's handle releases the lock, so the zero-wait attempt then succeeds.
  holder.reset();
  other.lockExclusively(std::chrono::milliseconds(0));
}

TEST(FileSystem, HomeDirectoryTakesAnAbsoluteHomeVariableElseThePasswordDatabase) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const Path database = user->pw_dir;
  // getenv's pointer may not survive setenv, so the value is copied into a string before the cases
  // change HOME.
  const char* saved = std::getenv("HOME");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

  struct Case {
    const char* home;  // null: unset
    Path expected;
  };
  // Unset, empty and relative HOME all fall back to the password database entry.
  for (const Case& c : {Case{"/Users/someone", "/Users/someone"}, Case{nullptr, database}, Case{"", database},
                        Case{"relative/home", database}}) {
    if (c.home != nullptr) {
      ::setenv("HOME", c.home, 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(homeDirectory(), c.expected) << (c.home ? c.home : "(unset)");
    // The no-argument form must agree with the one given the home just resolved.
    EXPECT_EQ(applicationSupportDirectory(), applicationSupportDirectory(c.expected));
  }
  // HOME is restored after the loop; the checks are EXPECTs, so a failing case does not skip this.
  if (previous) {
    ::setenv("HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

// The data home of the platform's conventions; the XDG variable speaks for
// the current user only, and only when it is an absolute path.
TEST(FileSystem, ApplicationSupportIsTheXdgDataHomeOfTheCurrentUser) {
  const TemporaryDirectory home;
  const ScopedVariable homeVariable("HOME", home.path().string());
  struct Case {
    std::optional<std::string> data;  // $XDG_DATA_HOME
    Path forCurrentUser;
  };
#if defined(__APPLE__)
  const Path standard = home.path() / "Library" / "Application Support";
  // On Apple the XDG variable is ignored in both cases and the folder is Library/Application
  // Support below HOME.
  const std::vector<Case> cases{{std::nullopt, standard}, {"/elsewhere/data", standard}};
#else
  const Path standard = home.path() / ".local" / "share";
  // Elsewhere an absolute XDG_DATA_HOME wins, while unset, empty or relative falls back to
  // .local/share below HOME.
  const std::vector<Case> cases{
      {std::nullopt, standard}, {"/elsewhere/data", "/elsewhere/data"}, {"", standard}, {"relative/data", standard}};
#endif
  for (const Case& c : cases) {
    const ScopedVariable data("XDG_DATA_HOME", c.data);
    EXPECT_EQ(applicationSupportDirectory(), c.forCurrentUser) << c.data.value_or("(unset)");
    // Passing the current home counts as the current user, so the XDG value applies there too.
    EXPECT_EQ(applicationSupportDirectory(home.path()), c.forCurrentUser);
    // For any other home the variable is ignored: outside Apple, /home/another gives
    // /home/another/.local/share.
    EXPECT_EQ(applicationSupportDirectory("/home/another"),
              Path("/home/another") / standard.lexically_relative(home.path()));
  }
}

}  // namespace
}  // namespace kadrel::files
