#include "main/front_end.hpp"

#include <gtest/gtest.h>

#include "expected/common.hpp"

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
    Handler handler;
    std::string nodeId;
  };
  const Case cases[] = {
      {{}, "", "", &dispatch::gui, ""},
      {{}, "a@b", "", &dispatch::login, ""},
      {{}, "", "secret", &dispatch::gui, ""},
      {{"STATUS"}, "", "", &dispatch::status, ""},
      {{"WhoAmI"}, "", "", &dispatch::status, ""},
      {{"status", "de-fra-01"}, "", "", &dispatch::status, ""},  // only connect takes a node
      {{"profile"}, "", "", &dispatch::status, ""},
      {{"servers"}, "", "", &dispatch::servers, ""},
      {{"fleet"}, "", "", &dispatch::servers, ""},
      {{"LOGIN"}, "", "", &dispatch::login, ""},
      {{"gui"}, "a@b", "", &dispatch::gui, ""},
      {{"web"}, "", "", &dispatch::gui, ""},
      {{"Dashboard"}, "", "", &dispatch::gui, ""},
      {{"logout"}, "", "", &dispatch::logout, ""},
      {{"connect"}, "", "", &dispatch::connect, ""},
      {{"connect", "DE-FRA-01", "x"}, "", "", &dispatch::connect, "DE-FRA-01"},
      {{"DE-FRA-01"}, "", "", &dispatch::connect, "de-fra-01"},
      {{"in-"}, "", "", &dispatch::connect, "in-"},
      {{"ch-zrh-01"}, "", "", &dispatch::connect, "ch-zrh-01"},
      {{"fr-par-01"}, "", "", &dispatch::help, ""},
      {{""}, "a@b", "", &dispatch::help, ""},
      {{"-"}, "a@b", "", &dispatch::help, ""},
      {{"help"}, "", "", &dispatch::help, ""},
      {{"statu"}, "", "", &dispatch::help, ""},
  };
  for (const Case& c : cases) {
    flags::Values v;
    v.remaining = c.remaining;
    v.email = c.email;
    v.pass = c.pass;
    const Route r = routeCommand(chooseCommandWord(v), v);
    const std::string label = c.remaining.empty() ? "(none)" : c.remaining.front();
    EXPECT_EQ(r.handler, c.handler) << label;
    EXPECT_EQ(r.nodeId, c.nodeId) << label;
  }
}

}  // namespace
}  // namespace tovran
