// What the program prints, written once for every test that expects it:
// every screen, one header per command under expected/. A test that checks
// a few commands includes only their headers, so that changing one screen
// recompiles only the tests that use it; this one includes them all.
#pragma once

#include "expected/common.hpp"
#include "expected/connect.hpp"
#include "expected/dashboard.hpp"
#include "expected/front_end.hpp"
#include "expected/login.hpp"
#include "expected/servers.hpp"
#include "expected/status.hpp"
