// Shared libraries opened at run time, when a command first needs them,
// so that commands that never use one never pay for loading it.
#pragma once

#include <dlfcn.h>

#include <string>

#include "common/result.hpp"

namespace tovran {

// The library `soname`, opened and kept loaded until the process ends, or
// the loader's reason why it cannot be.
Result<void*> openSharedLibrary(const char* soname);

// Points `function` at the symbol `name` of `library`; false when the
// library has none of that name.
template <typename Function>
bool bindFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The reason given when a library lacks a function the program needs.
std::string lacksFunction(const char* soname);

}  // namespace tovran
