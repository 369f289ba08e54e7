// Shared libraries opened at run time, when a command first needs them,
// so that commands that never use one never pay for loading it.
#pragma once

#include <dlfcn.h>

#include <optional>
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

// What loading a library gave: its table of functions `Api`, or why
// there is none.
template <typename Api>
struct LoadedLibrary {
  std::optional<Api> api;
  std::string error;
};

// Fills a library's table of functions from the opened library (its
// start-up run there too, if it has one), or says why it cannot.
template <typename Api>
using LibraryBinder = Result<Api> (*)(void* library);

// `soname` opened and its table filled by `bind`.
template <typename Api>
LoadedLibrary<Api> loadLibrary(const char* soname, LibraryBinder<Api> bind) {
  LoadedLibrary<Api> loaded;
  const Result<void*> opened = openSharedLibrary(soname);
  if (!opened) {
    loaded.error = opened.error();
    return loaded;
  }
  Result<Api> api = bind(opened.value());
  if (!api) {
    loaded.error = api.error();
    return loaded;
  }
  loaded.api = api.value();
  return loaded;
}

// The table of `soname`, loaded by `Bind` at the first call and kept
// (immutable) until the process ends; null with `error` set when it
// cannot be loaded. One instance per table, so each library is opened
// once per process.
template <typename Api, LibraryBinder<Api> Bind>
const Api* loadLibraryOnce(const char* soname, std::string& error) {
  static const LoadedLibrary<Api> loaded = loadLibrary<Api>(soname, Bind);
  if (!loaded.api) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.api;
}

}  // namespace tovran
