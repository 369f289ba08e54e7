#include "main/flags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected/common.hpp"
#include "expected/front_end.hpp"

namespace tovran::flags {
namespace {

using Args = std::vector<std::string>;

TEST(Flags, ValuesAndRemainingArguments) {
  struct Case {
    Args args;
    std::string api, email, pass, proto;
    Args remaining;
  };
  const Case cases[] = {
      {{}, "", "", "", "wireguard", {}},
      {{"--api", "http://x", "servers"}, "http://x", "", "", "wireguard", {"servers"}},
      {{"-api=http://y", "-proto", "tor_stealth"}, "http://y", "", "", "tor_stealth", {}},
      {{"--email="}, "", "", "", "wireguard", {}},
      {{"--pass", "-x"}, "", "", "-x", "wireguard", {}},
      {{"--pass=a=b"}, "", "", "a=b", "wireguard", {}},
      {{"--email", "a", "--email", "b"}, "", "b", "", "wireguard", {}},
      {{"connect", "in-mum-01", "--proto", "tor_stealth"},
       "",
       "",
       "",
       "wireguard",
       {"connect", "in-mum-01", "--proto", "tor_stealth"}},
      {{"--", "-h"}, "", "", "", "wireguard", {"-h"}},
      {{"-", "--api", "x"}, "", "", "", "wireguard", {"-", "--api", "x"}},
      {{"", "--api", "x"}, "", "", "", "wireguard", {"", "--api", "x"}},
      {{"--proto="}, "", "", "", "", {}},
  };
  for (const Case& c : cases) {
    const Result<Values, Exit> o = parse(c.args, "tovran-vpn");
    ASSERT_TRUE(o.ok()) << o.error().diagnostics.text();
    EXPECT_EQ(o->api, c.api);
    EXPECT_EQ(o->email, c.email);
    EXPECT_EQ(o->pass, c.pass);
    EXPECT_EQ(o->proto, c.proto);
    EXPECT_EQ(o->remaining, c.remaining);
  }
}

TEST(Flags, HelpAndErrorsEndTheProcessWithTheirMessages) {
  const std::string usage = usageListing("prog").text();
  struct Case {
    Args args;
    int status;
    std::string firstLine;  // empty: the usage listing alone
  };
  const Case cases[] = {
      {{"-h"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"-help=yes"}, 0, ""},
      {{"--api", "x", "-h", "status"}, 0, ""},
      {{"--nope"}, 2, "flag provided but not defined: -nope"},
      {{"--API=x"}, 2, "flag provided but not defined: -API"},
      {{"--api"}, 2, "flag needs an argument: -api"},
      {{"--email", "a", "-pass"}, 2, "flag needs an argument: -pass"},
      {{"---api"}, 2, "bad flag syntax: ---api"},
      {{"--=x"}, 2, "bad flag syntax: --=x"},
      {{"-=x"}, 2, "bad flag syntax: -=x"},
  };
  for (const Case& c : cases) {
    const Result<Values, Exit> o = parse(c.args, "prog");
    ASSERT_FALSE(o.ok()) << c.args.front();
    EXPECT_EQ(o.error().status, c.status) << c.args.front();
    EXPECT_EQ(o.error().diagnostics.text(),
              c.firstLine.empty() ? usage : c.firstLine + "\n" + usage);
  }
}

// The listing as the end-to-end tests see it on standard error.
TEST(Flags, UsageListingLayout) {
  EXPECT_EQ(usageListing("./bin/tovran-vpn").text(), e2e::usageListing("./bin/tovran-vpn"));
}

}  // namespace
}  // namespace tovran::flags
