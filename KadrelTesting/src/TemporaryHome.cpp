#include "kadrel/testing/TemporaryHome.hpp"

#include <cstdlib>

namespace kadrel::testing {

TemporaryHome::TemporaryHome() {
  if (const char* home = std::getenv("HOME")) saved_ = home;
  ::setenv("HOME", folder_.path().c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
  if (saved_) {
    ::setenv("HOME", saved_->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

}  // namespace kadrel::testing
