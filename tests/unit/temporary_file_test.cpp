// The unnamed temporary file: a write that fails part-way leaves what the
// file holds, and what reads give back, as they were before it.
#include "platform/files/temporary_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tovran::files {
namespace {

TEST(TemporaryFile, AFailedAppendLeavesSizeAndReadsAsTheyWere) {
  std::string dir = (std::filesystem::temp_directory_path() / "tmpfile-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  Result<TemporaryFile> made = TemporaryFile::create(dir);
  ASSERT_TRUE(made.ok()) << made.error();
  TemporaryFile& file = made.value();
  EXPECT_TRUE(std::filesystem::is_empty(dir));  // never a name there

  const std::string first(1000, 'a');
  const std::string second(1000, 'b');  // only half of it fits the limit
  bool appended = false;
  bool refused = false;
  {
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit now{1500, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &now), 0);
    appended = file.append(first);
    refused = !file.append(second);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldAction);
  }
  EXPECT_TRUE(appended);
  EXPECT_TRUE(refused);
  EXPECT_EQ(file.size(), first.size());
  std::vector<char> buffer(4096);
  struct Read {
    std::size_t offset;
    std::string bytes;
  };
  const Read reads[] = {{0, first}, {600, first.substr(600)}, {1000, ""}, {1200, ""}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.offset);
    const std::size_t n = file.readAt(r.offset, buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data(), n), r.bytes);
  }
  // The next append goes on from what the file holds.
  EXPECT_TRUE(file.append("cc"));
  const std::size_t n = file.readAt(998, buffer.data(), buffer.size());
  EXPECT_EQ(std::string(buffer.data(), n), "aacc");
  std::filesystem::remove_all(dir);
}

// Where no unnamed file can be made, the cause names the directory, and
// no file is made under a name instead.
TEST(TemporaryFile, NoUnnamedFileIsAFailureNamingTheDirectory) {
  const std::string missing = "/nonexistent/tovran-tmp";
  const Result<TemporaryFile> made = TemporaryFile::create(missing);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), "open " + missing + ": no such file or directory");
}

}  // namespace
}  // namespace tovran::files
