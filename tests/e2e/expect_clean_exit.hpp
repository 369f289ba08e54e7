// The check every ordinary run ends with: it started, ended by itself with
// status 0, and wrote nothing on standard error.
#pragma once

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tovran::e2e {

inline void expectCleanExit(const RunResult& r) {
  EXPECT_EQ(r.spawnError, "");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.termSignal, 0);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace tovran::e2e
