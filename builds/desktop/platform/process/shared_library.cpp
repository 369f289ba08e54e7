/*
 * Wraps dlopen so that a failed load comes back as error text.
 */
#include "platform/process/shared_library.hpp"

namespace tovran {

Result<void*> openSharedLibrary(const char* soname) {
  void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    // Called once and kept, because dlerror clears its message when read.
    const char* why = dlerror();
    return fail(why != nullptr ? std::string(why) : std::string("cannot load ") + soname);
  }
  return library;
}

std::string lacksFunction(const char* soname) {
  return std::string(soname) + " lacks a function this program needs";
}

}  // namespace tovran
