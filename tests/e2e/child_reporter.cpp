// The small process between the harness and each program it runs
// (harness.cpp). Linux starts a forked child's peak resident size at the
// resident size of the process that forked it, and an end-to-end test can
// hold hundreds of MiB of earlier outputs; this process is started from the
// harness with exec, so it is small when it forks the program, and the peak
// that wait4() reports for the program is the program's own.
//
//   e2e_child_reporter tty|- PROGRAM [ARG0 ARG...]
//
// Runs PROGRAM with the argument vector ARG0 ARG... (none at all when none
// is given) and the environment it got itself, in a session of its own;
// with "tty", standard input becomes the program's controlling terminal.
// Descriptor 3 gets the errno of a start that failed; descriptor 4 gets
// the program's process ID and, once it has ended, its wait status and
// peak resident size (ChildReport in child_report.hpp). Standard input,
// output and error are closed here once the program holds them, so their
// ends are the program's alone.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "child_report.hpp"

extern char** environ;

namespace {

using tovran::e2e::ChildReport;
using tovran::e2e::kChildReportFd;
using tovran::e2e::kStartErrorFd;

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void startFailed() {
  const int e = errno;
  writeAll(kStartErrorFd, &e, sizeof e);
  ::_exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  const bool terminal = std::strcmp(argv[1], "tty") == 0;
  // Neither descriptor reaches the program.
  ::fcntl(kStartErrorFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(kChildReportFd, F_SETFD, FD_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) startFailed();
  if (pid == 0) {
    if (::setsid() < 0) startFailed();
    if (terminal && ::ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) startFailed();
    ::execve(argv[2], argv + 3, environ);
    startFailed();
  }
  // The ID goes first: the harness reads it once the start is known to
  // have succeeded, which it learns when descriptor 3 closes everywhere.
  ChildReport report;
  report.pid = pid;
  writeAll(kChildReportFd, &report, sizeof report);
  ::close(kStartErrorFd);
  ::close(STDIN_FILENO);
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
  rusage usage{};
  int status = 0;
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  report.ended = 1;
  report.status = status;
  report.maxRssKb = usage.ru_maxrss;
  return writeAll(kChildReportFd, &report, sizeof report) ? 0 : 127;
}
