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

// Fills a library's table of functions from the opened library (its
// start-up run there too, if it has one), or says why it cannot.
template <typename Api>
using LibraryBinder = Result<Api> (*)(void* library);

// `soname` opened and its table filled by `bind`.
template <typename Api>
Result<Api> loadLibrary(const char* soname, LibraryBinder<Api> bind) {
  const Result<void*> opened = openSharedLibrary(soname);
  if (!opened) return fail(opened.error());
  return bind(opened.value());
}

// The table of `soname`, loaded by `Bind` at the first call and kept
// (immutable) until the process ends, or why it cannot be loaded (the
// same reason at every call). One instance per table, so each library is
// opened once per process.
template <typename Api, LibraryBinder<Api> Bind>
Result<const Api*> loadLibraryOnce(const char* soname) {
  static const Result<Api> loaded = loadLibrary<Api>(soname, Bind);
  if (!loaded) return fail(loaded.error());
  return &loaded.value();
}

}  // namespace tovran
