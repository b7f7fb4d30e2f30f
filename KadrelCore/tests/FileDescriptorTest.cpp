/*
 * These tests check FileDescriptor ownership over descriptors opened on /dev/null. A move leaves
 * the source invalid, and only the last holder closes the descriptor when its scope ends. release
 * hands the descriptor back unclosed and leaves -1. Move assignment closes what the target held,
 * and close returns 0 even when nothing is left. isOpen relies on fcntl F_GETFD failing on a
 * closed descriptor.
 */
#include "platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace kadrel::platform {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int openNull() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(FileDescriptor, ExactlyOneOwnerClosesAcrossMovesAndReleaseHandsItOn) {
  const int fd = openNull();
  {
    FileDescriptor first(fd);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);

    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(isOpen(fd));
  }
  EXPECT_FALSE(isOpen(fd));

  const int kept = openNull();
  {
    FileDescriptor owner(kept);
    EXPECT_EQ(owner.release(), kept);
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(isOpen(kept));
  ::close(kept);
}

TEST(FileDescriptor, AssigningOverAnOwnerClosesWhatItHeld) {
  const int old = openNull();
  const int fresh = openNull();
  FileDescriptor owner(old);
  owner = FileDescriptor(fresh);
  EXPECT_FALSE(isOpen(old));
  EXPECT_EQ(owner.get(), fresh);
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(isOpen(fresh));
  EXPECT_EQ(owner.close(), 0);  // nothing left to close
}

}  // namespace
}  // namespace kadrel::platform
