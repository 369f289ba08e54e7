// What the child reporter (child_reporter.cpp) tells the harness about a
// program it runs, and on which descriptors.
#pragma once

#include <sys/types.h>

namespace tovran::e2e {

// Gets the errno of a start that failed; closes when the program runs.
inline constexpr int kStartErrorFd = 3;
// Gets a ChildReport with the program's ID, then one with how it ended.
inline constexpr int kChildReportFd = 4;

struct ChildReport {
  pid_t pid = -1;
  // 0 in the first report, 1 in the last.
  int ended = 0;
  // As wait4() gives them.
  int status = 0;
  long maxRssKb = 0;
};

}  // namespace tovran::e2e
