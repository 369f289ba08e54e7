/*
 * Runs findInPath against real files to pin down which entry of a colon-separated list supplies
 * the program. The fixture makes a scratch tree the working directory, so relative and empty
 * entries resolve inside it, and the tests fill that tree before they search. The list is passed
 * in as an argument, and the result is either a full path or nothing.
 */
#include "platform/process/opener_lookup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.hpp"

namespace tovran {
namespace {

namespace fs = std::filesystem;

// A scratch tree with directories that may hold an executable "xdg-open".
class PathTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scratch_.path(), "");
    root_ = scratch_.path();
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
  }
  // The working directory belongs to the whole process, so it is put back before scratch_ is
  // destroyed and the next test starts.
  void TearDown() override { fs::current_path(oldCwd_); }
  std::string dir(const std::string& name, bool withOpener, mode_t mode = 0755) {
    const fs::path d = root_ / name;
    fs::create_directories(d);
    if (withOpener) {
      std::ofstream(d / "xdg-open") << "#!/bin/sh\n";
      ::chmod((d / "xdg-open").c_str(), mode);
    }
    return d.string();
  }
  support::TempDir scratch_;
  fs::path root_;
  fs::path oldCwd_;
};

TEST_F(PathTree, FirstAbsoluteMatchWins) {
  const std::string empty = dir("empty", false);
  const std::string a = dir("a", true);
  const std::string b = dir("b", true);
  EXPECT_EQ(findInPath("xdg-open", (empty + ":" + a + ":" + b).c_str()), a + "/xdg-open");
}

TEST_F(PathTree, NonExecutableAndDirectoriesAreSkipped) {
  const std::string noexec = dir("noexec", true, 0644);
  const std::string b = dir("b", true);
  fs::create_directories(root_ / "d" / "xdg-open");
  const std::string d = (root_ / "d").string();
  EXPECT_EQ(findInPath("xdg-open", (noexec + ":" + d + ":" + b).c_str()), b + "/xdg-open");
}

TEST_F(PathTree, RelativeEntriesRefuseTheStart) {
  const std::string b = dir("b", true);
  dir("rel", true);
  std::ofstream("xdg-open") << "#!/bin/sh\n";
  ::chmod("xdg-open", 0755);
  // A usable opener waits in b behind each relative entry, so an empty result means the search
  // gave up there instead of moving on.
  const std::string refused[] = {".:" + b, ":" + b, b.substr(0, 0) + "rel:" + b, "./rel:" + b};
  for (const std::string& path : refused) {
    EXPECT_FALSE(findInPath("xdg-open", path.c_str()).has_value()) << path;
  }
  // A relative entry that holds nothing does not matter.
  EXPECT_EQ(findInPath("xdg-open", ("nowhere:" + b).c_str()), b + "/xdg-open");
}

TEST_F(PathTree, UnsetOrEmptyPathSearchesNothing) {
  // With an opener in the working directory, this would find it if an empty list were read as one
  // empty entry.
  std::ofstream("xdg-open") << "#!/bin/sh\n";
  ::chmod("xdg-open", 0755);
  EXPECT_FALSE(findInPath("xdg-open", nullptr).has_value());
  EXPECT_FALSE(findInPath("xdg-open", "").has_value());
}

}  // namespace
}  // namespace tovran
