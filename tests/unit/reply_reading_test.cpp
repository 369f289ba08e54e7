// How each operation of the account service turns a response into the
// reply its handler decides on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "account_service/account_service.hpp"

namespace tovran::account_service {
namespace {

// Status, body and decoded flag are checked apart because a record may be filled only in part.
// Well-formed JSON with a member of the wrong type gives decoded false but keeps what fits: t2 is
// read, while the error given as 7 stays empty. A body that is not JSON or is cut short fills
// nothing, so the last case has an empty token although the text of t3 is complete.
TEST(ReplyReading, SignInKeepsTheBodyAndSaysWhetherItDecoded) {
  struct Case {
    std::string what;
    long status;
    std::string body;
    bool decoded;
    std::string token;
    std::string error;
  };
  const Case cases[] = {
      {"accepted", 200, R"({"user":{"name":"Ada"},"tokens":{"accessToken":"t1"}})", true, "t1", ""},
      {"refused with a reason", 401, R"({"error":"bad password"})", true, "", "bad password"},
      {"a member of the wrong type", 200, R"({"tokens":{"accessToken":"t2"},"error":7})", false,
       "t2", ""},
      {"not JSON", 502, "<html>refused</html>", false, "", ""},
      {"cut short", 200, R"({"tokens":{"accessToken":"t3"})", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SignInReply reply = readSignIn(c.status, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.decoded, c.decoded);
    EXPECT_EQ(reply.login.Tokens.AccessToken, c.token);
    EXPECT_EQ(reply.login.Error, c.error);
    // The body comes back byte for byte even when it did not decode, as with the HTML of the 502
    // case.
    EXPECT_EQ(reply.body, c.body);
  }
}

// The flag follows the body and not the status: the 401 answer decodes, and both 200 answers do
// not. One reply variable is reused, so the empty address at the end also shows that nothing of
// the second read is carried into the third.
TEST(ReplyReading, ProfileSaysWhetherItDecoded) {
  ProfileReply reply = readProfile(401, R"({"user":{"email":"ada@example.org","max_devices":5}})");
  EXPECT_EQ(reply.status, 401);
  EXPECT_TRUE(reply.decoded);
  EXPECT_EQ(reply.profile.User.Email, "ada@example.org");
  EXPECT_EQ(reply.profile.User.MaxDevices, 5);

  reply = readProfile(200, R"({"user":{"email":"ada@example.org","max_devices":"5"}})");
  EXPECT_FALSE(reply.decoded);
  EXPECT_EQ(reply.profile.User.Email, "ada@example.org");  // what fits is still read

  reply = readProfile(200, R"({"user":{"email":"ada@example.org"})");
  EXPECT_FALSE(reply.decoded);
  EXPECT_EQ(reply.profile.User.Email, "");  // a malformed body fills nothing
}

// One body is read under three statuses. Only 403 fills the denial; 200 and 500 fill the session,
// and the record that was not chosen stays empty.
TEST(ReplyReading, TunnelSessionDecodesTheRecordThatMatchesTheStatus) {
  const std::string body = R"({"clientVirtualIp":"10.1.2.3","message":"why"})";
  struct Case {
    long status;
    std::string sessionMessage;
    std::string address;
    std::string denialMessage;
  };
  const Case cases[] = {
      {200, "why", "10.1.2.3", ""},
      {403, "", "", "why"},
      {500, "why", "10.1.2.3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const TunnelSessionReply reply = readTunnelSession(c.status, body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.session.Message, c.sessionMessage);
    EXPECT_EQ(reply.session.ClientVirtualIp, c.address);
    EXPECT_EQ(reply.denial.Message, c.denialMessage);
  }
  // Whatever decodes is used, a member of the wrong type notwithstanding.
  const TunnelSessionReply partial =
      readTunnelSession(200, R"({"clientVirtualIp":"10.1.2.3","assignedPort":"x"})");
  EXPECT_EQ(partial.session.ClientVirtualIp, "10.1.2.3");
}

std::vector<std::string> idsOf(const std::vector<Server>& servers) {
  std::vector<std::string> ids;
  for (const Server& s : servers) ids.push_back(s.ID);
  return ids;
}

// The body fed whole, in two pieces cut at every place, and byte by byte:
// the servers handed out since the last restart are the final list, the
// same whichever way the body came.
TEST(ReplyReading, ServerListHandsOutTheFinalListHoweverTheBodyIsCut) {
  struct Case {
    std::string what;
    std::string body;
    bool listed;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"two servers", R"({"count":2,"servers":[{"id":"a"},{"id":"b"}]})", true, {"a", "b"}},
      {"a later list replaces an earlier one",
       R"({"servers":[{"id":"a"},{"id":"b"}],"servers":[{"id":"c"}]})",
       true,
       {"c"}},
      {"a later null empties the list", R"({"servers":[{"id":"a"}],"servers":null})", false, {}},
      {"an empty list", R"({"servers":[]})", false, {}},
      {"not JSON", R"({"servers":[{"id":"a"})", false, {}},
      {"a member of the wrong type", R"({"count":"2","servers":[{"id":"a"}]})", false, {}},
  };
  for (const Case& c : cases) {
    // The first way is the whole body as a single piece. The loop then adds one way for each cut
    // from 1 to size - 1, so neither half is ever empty. With the byte-by-byte way, the 14 bytes
    // of the empty list's body give 1 + 13 + 1 = 15 ways.
    std::vector<std::vector<std::string>> ways{{c.body}};
    for (std::size_t cut = 1; cut < c.body.size(); ++cut) {
      ways.push_back({c.body.substr(0, cut), c.body.substr(cut)});
    }
    ways.emplace_back();
    for (const char b : c.body) ways.back().emplace_back(1, b);
    for (const std::vector<std::string>& pieces : ways) {
      SCOPED_TRACE(c.what + " in " + std::to_string(pieces.size()) + " pieces, the first " +
                   std::to_string(pieces[0].size()) + " bytes");
      std::vector<Server> held;
      // The first callback collects servers as they are handed out, the second drops those
      // collected so far. In the case with two lists, a and b are held, then cleared, and only c
      // remains.
      ServerListReading reading([&](const Server& s) { held.push_back(s); }, [&] { held.clear(); });
      // The order is start, then take for each piece, then finish. The status 500 shows that
      // listing does not depend on success, and take returns true even for bodies that turn out
      // not to decode: the verdict comes from finish.
      reading.start(500);
      for (const std::string& piece : pieces) EXPECT_TRUE(reading.take(piece));
      const ServerListReply reply = reading.finish();
      EXPECT_EQ(reply.status, 500);
      EXPECT_EQ(reply.listed, c.listed);
      // The collected servers count only when listed is true. For the other cases the test leaves
      // open what the callbacks were given.
      if (reply.listed) {
        EXPECT_EQ(idsOf(held), c.ids);
      }
    }
  }
}

}  // namespace
}  // namespace tovran::account_service
