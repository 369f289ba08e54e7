#include "main/front_end.hpp"

#include <gtest/gtest.h>

#include "expected_screens.hpp"

namespace tovran {
namespace {

TEST(FrontEnd, ApiBaseResolution) {
  struct Case {
    std::string flag;
    const char* env;
    std::string expected;
  };
  const Case cases[] = {
      {"http://a/api///", nullptr, "http://a/api"},
      {"http://a/api", "http://env", "http://a/api"},
      {"/", "http://env", ""},
      {"", "http://env/x/", "http://env/x"},
      {"", "", e2e::kDefaultApiBase},
      {"", nullptr, e2e::kDefaultApiBase},
      {"", "//", ""},
      {" http://a/ ", nullptr, " http://a/ "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveApiBase(c.flag, c.env), c.expected) << c.flag;
  }
}

TEST(FrontEnd, CommandWordAndRoute) {
  struct Case {
    std::vector<std::string> remaining;
    std::string email, pass;
    Command command;
    std::string nodeId;
  };
  const Case cases[] = {
      {{}, "", "", Command::Gui, ""},
      {{}, "a@b", "", Command::Login, ""},
      {{}, "", "secret", Command::Gui, ""},
      {{"STATUS"}, "", "", Command::Status, ""},
      {{"WhoAmI"}, "", "", Command::Status, ""},
      {{"profile"}, "", "", Command::Status, ""},
      {{"fleet"}, "", "", Command::Servers, ""},
      {{"web"}, "", "", Command::Gui, ""},
      {{"Dashboard"}, "", "", Command::Gui, ""},
      {{"logout"}, "", "", Command::Logout, ""},
      {{"connect"}, "", "", Command::Connect, ""},
      {{"connect", "DE-FRA-01", "x"}, "", "", Command::Connect, "DE-FRA-01"},
      {{"DE-FRA-01"}, "", "", Command::Connect, "de-fra-01"},
      {{"in-"}, "", "", Command::Connect, "in-"},
      {{"ch-zrh-01"}, "", "", Command::Connect, "ch-zrh-01"},
      {{"fr-par-01"}, "", "", Command::Help, ""},
      {{""}, "a@b", "", Command::Help, ""},
      {{"-"}, "a@b", "", Command::Help, ""},
      {{"help"}, "", "", Command::Help, ""},
      {{"statu"}, "", "", Command::Help, ""},
  };
  for (const Case& c : cases) {
    flags::Values v;
    v.remaining = c.remaining;
    v.email = c.email;
    v.pass = c.pass;
    const Route r = routeCommand(chooseCommandWord(v), v);
    const std::string label = c.remaining.empty() ? "(none)" : c.remaining.front();
    EXPECT_EQ(r.command, c.command) << label;
    EXPECT_EQ(r.nodeId, c.nodeId) << label;
  }
}

}  // namespace
}  // namespace tovran
