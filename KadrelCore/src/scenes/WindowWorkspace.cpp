/*
 * A name needs an index; an index lies in [0, kMaximumIndex]; a name fits its byte limit without
 * NUL.
 */
#include "kadrel/WindowWorkspace.hpp"

namespace kadrel {

bool WindowWorkspace::valid() const {
  if (!index) return !name;
  return *index >= 0 && *index <= kMaximumIndex &&
         (!name || (name->size() <= kMaximumNameBytes && name->find('\0') == std::string::npos));
}

}  // namespace kadrel
