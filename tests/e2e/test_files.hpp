// The file helpers every test folder uses (tests/support), under the names
// the end-to-end tests call them by.
#pragma once

#include "files.hpp"

namespace tovran::e2e {

using support::modeOf;
using support::readFile;
using support::writeFile;

}  // namespace tovran::e2e
