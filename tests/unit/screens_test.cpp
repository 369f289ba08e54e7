// The screens as pure functions of their values: exact text, code-point
// padding, and which parts are marked as outside values.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings.hpp"
#include "screens/connect_screens.hpp"
#include "screens/front_screens.hpp"
#include "screens/login_screens.hpp"
#include "screens/server_screens.hpp"
#include "screens/status_screens.hpp"

namespace tovran::screens {
namespace {

// Held as a std::string so that the expected texts below can be joined with + from it and plain
// literals.
const std::string kDashboard(settings::kDashboardUrl);

// The outside parts of a screen, in order, joined by "|".
std::string outsideParts(const ScreenText& s) {
  std::string parts;
  for (const ScreenText::Span& span : s.outsideSpans()) {
    if (!parts.empty()) parts += '|';
    // Spans are half-open byte offsets into text(), so the length is end minus begin. Neighbouring
    // spans that were not merged would show up here as an extra "|".
    parts += s.text().substr(span.begin, span.end - span.begin);
  }
  return parts;
}

// The width is a minimum counted in code points, not bytes or screen cells: "abc" at width 6 gets
// three spaces, while the three characters of the fifth case, nine bytes long, get one space at
// width 4.
TEST(ScreenText, PadsByCodePointsAndNeverCuts) {
  struct Case {
    std::string value;
    std::size_t width;
    std::string text;
  };
  const Case cases[] = {
      {"abc", 6, "abc   |"},
      {"", 2, "  |"},
      {"toolongvalue", 4, "toolongvalue|"},                         // pushes right
      {"\U0001F1E9\U0001F1EA de", 6, "\U0001F1E9\U0001F1EA de |"},  // flag = 2 code points
      {"\u00e9\u2014\U0001F310", 4, "\u00e9\u2014\U0001F310 |"},    // one each
      {"\xff\xfe", 3, "\xff\xfe |"},                                // invalid bytes count once
  };
  for (const Case& c : cases) {
    ScreenText s;
    s.outsidePadded(c.value, c.width).own("|");
    EXPECT_EQ(s.text(), c.text);
    // The padding belongs to the program, so the outside part is the bare value: "abc", not "abc"
    // with its three spaces.
    EXPECT_EQ(outsideParts(s), c.value);
  }
}

// The text of a is two bytes long, so the spans of b move up by two when appended: Y goes from
// [0,1) to [2,3) and touches X at [1,2), which makes one span "XY". Z lands at [4,5), apart from
// it because of the "b" between. A number counts as own text, so -42 is in no span.
TEST(ScreenText, AppendKeepsSpansAndMergesNeighbours) {
  ScreenText a;
  a.own("a").outside("X");
  ScreenText b;
  b.outside("Y").own("b").outside("Z").number(-42);
  a.append(b);
  EXPECT_EQ(a.text(), "aXYbZ-42");
  EXPECT_EQ(outsideParts(a), "XY|Z");
}

// A long outside value is moved in or referenced, never copied: the part
// printed is the very buffer handed over, in its place among the others,
// marked as outside, and counted when padding. Appending a text keeps a
// referenced value referenced, and moving a text keeps its moved values.
TEST(ScreenText, LongValuesAreMovedOrReferencedAndPrintedInPlace) {
  // Exactly kLongValue bytes, the shortest length that is still referenced. The string has to
  // outlive each ScreenText that refers to it, here s, padded, copied and taken.
  const std::string referenced(ScreenText::kLongValue, 'r');
  std::string moved(ScreenText::kLongValue + 1, 'm');
  // Taken before the move, since moved may not be read for its old contents afterwards. The check
  // relies on a long std::string handing over its heap buffer when moved, so the address stays the
  // same.
  const char* movedBuffer = moved.data();
  ScreenText s;
  s.own("a ").outside("x").outsideReferenced(referenced).outsideMoved(std::move(moved));
  s.own(" b ").outsideReferenced("short").outsideMoved(std::string("tiny"));
  const std::string whole =
      "a x" + referenced + std::string(ScreenText::kLongValue + 1, 'm') + " b shorttiny";
  EXPECT_EQ(s.text(), whole);
  EXPECT_EQ(s.size(), whole.size());

  // The text is a copy, but data keeps the address of the bytes that were visited. Comparing
  // addresses is what tells a referenced or moved value from a copied one, as their texts are
  // equal.
  struct Part {
    std::string text;
    bool outside;
    const char* data;
  };
  const auto partsOf = [](const ScreenText& t) {
    std::vector<Part> parts;
    t.forEachPart([&](std::string_view p, bool outside) {
      parts.push_back({std::string(p), outside, p.data()});
    });
    return parts;
  };
  const std::vector<Part> parts = partsOf(s);
  // Stops the test on a wrong count, because the lines below index parts 0 to 5.
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts[0].text, "a ");
  EXPECT_EQ(parts[1].text, "x");
  EXPECT_EQ(parts[2].data, referenced.data());
  EXPECT_EQ(parts[3].data, movedBuffer);
  EXPECT_EQ(parts[4].text, " b ");
  EXPECT_EQ(parts[5].text, "shorttiny");  // short values are copied
  const bool outside[] = {false, true, true, true, false, true};
  for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].outside, outside[i]) << i;

  ScreenText padded;
  // Padding from offset 0 counts the "[" and the referenced value, kLongValue + 1 code points
  // together, so a width of kLongValue + 11 leaves ten spaces.
  padded.own("[").outsideReferenced(referenced).padFrom(0, ScreenText::kLongValue + 11).own("]");
  EXPECT_EQ(padded.text(), "[" + referenced + std::string(10, ' ') + "]");

  ScreenText copied;
  copied.own("<").append(s);
  EXPECT_EQ(copied.text(), "<" + whole);
  EXPECT_EQ(partsOf(copied)[2].data, referenced.data());  // after "<a " and "x"
  ScreenText taken;
  // Comes after the copying append because it gives up the contents of s. The part index is 3
  // since "<" and "a " merge into one own part, followed by "x", the referenced value and the
  // moved one.
  taken.own("<").append(std::move(s));
  EXPECT_EQ(taken.text(), "<" + whole);
  EXPECT_EQ(partsOf(taken)[3].data, movedBuffer);
}

// Fixes the row layout as literal text. The ID is padded to 12 code points, "Country - City" to 22
// and the host to 26, each followed by a space; the flag and its space stand before the location
// and are not counted in the 22. "India - Mumbai" has 14 code points, so eight spaces of padding
// and one separator follow it. The numbers are not padded: five spaces stand between "ms" and the
// load whatever their width.
TEST(Screens, ServerRows) {
  using account_service::Server;
  const auto row = [](Server s) {
    ScreenText t;
    appendServerRow(t, s);
    return t.text();
  };
  struct Case {
    Server server;
    std::string text;
  };
  const Case cases[] = {
      {{"in-mum-01", "India", "Mumbai", "\U0001F1EE\U0001F1F3", "in.example", "", 12, 34, ""},
       "in-mum-01    \U0001F1EE\U0001F1F3 India - Mumbai         in.example                 "
       "12 ms     34%\n"},
      // An empty server: globe, " - ", zeros.
      {{},
       std::string(12, ' ') + " \U0001F310  - " + std::string(19, ' ') + " " +
           std::string(26, ' ') + " 0 ms     0%\n"},
      // A flag of spaces is kept; a 15-code-point ID pushes the row right.
      {{"abcdefghijklmno", "C", "c", "  ", "h", "", -5, -1, ""},
       "abcdefghijklmno    C - c                  h                          -5 ms     -1%\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(row(c.server), c.text);

  ScreenText t;
  appendServerRow(t, {"id", "Co", "Ci", "", "ho", "", 1, 2, ""});
  // The flag is empty here, so the row shows the globe, and its absence from the list proves that
  // the substitute is own text. The two numbers are missing for the same reason.
  EXPECT_EQ(outsideParts(t), "id|Co|Ci|ho");  // " - " is the program's own
}

// Takes a row written in place, the way the servers command's held rows
// do, in a buffer whose bytes past the room it gave must stay untouched.
class InPlace {
 public:
  // Fills the room and a guard behind it with one marker byte, so that a write past the promised
  // size can be seen later. The pointer is good until the next call, which refills the buffer.
  char* room(std::size_t most) {
    most_ = most;
    buffer_.assign(most + kGuard, kUntouched);
    return buffer_.data();
  }
  // The end must point into the buffer that room() returned last; its distance from the start is
  // the length of the row.
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  // Never called while room() gives room.
  void own(std::string_view) { ADD_FAILURE() << "own"; }
  void outside(std::string_view) { ADD_FAILURE() << "outside"; }
  void spaces(std::size_t) { ADD_FAILURE() << "spaces"; }
  void number(std::int64_t) { ADD_FAILURE() << "number"; }

  std::string text() const { return buffer_.substr(0, used_); }
  // Looks only from most_ onwards. Bytes between the end of the row and most_ may be overwritten,
  // so a writer is free to copy in larger blocks as long as it stays within the room it asked for.
  bool guardUntouched() const {
    return buffer_.find_first_not_of(kUntouched, most_) == std::string::npos;
  }

 private:
  static constexpr std::size_t kGuard = 64;
  static constexpr char kUntouched = '\x7f';
  std::string buffer_;
  std::size_t most_ = 0;
  std::size_t used_ = 0;
};

// Compares two ways of writing the same row instead of literal texts; ServerRows above ties the
// ScreenText form to its exact layout.
TEST(Screens, ServerRowsWrittenInPlaceAreThoseWrittenPieceByPiece) {
  using account_service::Server;
  // Texts of every length up to past the widest column and past what is
  // copied without a call, ASCII or with a multi-byte character at the
  // start, the middle or the end (the counts that pad then differ).
  std::vector<std::string> texts;
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string ascii(n, 'a');
    texts.push_back(ascii);
    if (n >= 2) {
      // Replacing two ASCII bytes by a two-byte character keeps n bytes but leaves n - 1 code
      // points, so a count of bytes would pad one space too few. The middle variant inserts its
      // four bytes without removing any, giving n + 4 bytes and n + 1 code points.
      texts.push_back("\u00e9" + ascii.substr(2));
      texts.push_back(ascii.substr(0, n / 2) + "\U0001F1EE" + ascii.substr(n / 2));
      texts.push_back(ascii.substr(2) + "\u00e9");
    }
  }
  const std::int64_t numbers[] = {0, 7, 10, 99, 100, 999, 1000, -1, -999, INT64_MAX, INT64_MIN};
  // Runs on across texts and fields instead of restarting. As there are 11 numbers and 5 fields,
  // each number meets each field in turn, and the offset of 3 gives the two numeric columns
  // different values: k = 0 pairs 0 with 99, k = 9 pairs INT64_MAX with 7.
  std::size_t k = 0;
  for (const std::string& t : texts) {
    for (int field = 0; field < 5; ++field, ++k) {
      // One field of the text under test, the others short and plain.
      Server s{"id",
               "Co",
               "Ci",
               "",
               "ho",
               "",
               numbers[k % std::size(numbers)],
               numbers[(k + 3) % std::size(numbers)],
               ""};
      std::string* fields[] = {&s.ID, &s.Country, &s.City, &s.Flag, &s.Host};
      *fields[field] = t;
      ScreenText pieces;
      appendServerRow(pieces, s);
      InPlace inPlace;
      appendServerRow(inPlace, s);
      EXPECT_EQ(inPlace.text(), pieces.text()) << "field " << field << ": " << t;
      EXPECT_TRUE(inPlace.guardUntouched()) << "field " << field << ": " << t;
    }
  }
}

TEST(Screens, TableHeadersAndOfflineTable) {
  EXPECT_EQ(
      serviceTableHeader().text(),
      "NODE ID      LOCATION                   ENDPOINT HOST              LATENCY    LOAD    \n" +
          std::string(80, '-') + "\n");
  const std::string offline = offlineTable().text();
  // Only the start is compared because the rows follow the rule. This rule is 72 characters wide,
  // against 80 for the service table.
  EXPECT_TRUE(offline.starts_with(
      "NODE ID      LOCATION                     ENDPOINT HOST                LATENCY   \n" +
      std::string(72, '-') + "\n"));
  // Row 6's location is 29 code points: one more than its column.
  EXPECT_NE(offline.find("ch-zrh-01    \U0001F1E8\U0001F1ED Switzerland \u2014 Zurich Onion " +
                         std::string(settings::kGatewayChZrh01)),
            std::string::npos);
  // The offline rows come from the program's own constants, so nothing in them is marked for
  // masking.
  EXPECT_TRUE(offlineTable().outsideSpans().empty());
}

TEST(Screens, StatusLabelAndReport) {
  struct Case {
    std::string status;
    std::string label;
  };
  // The green mark needs exactly "active"; another case or a trailing space turns it red, although
  // the upper-cased label may look the same. Upper-casing goes beyond ASCII, as the accented
  // letter shows.
  const Case cases[] = {
      {"active", "\U0001F7E2 ACTIVE"},           {"Active", "\U0001F534 ACTIVE"},
      {"active ", "\U0001F534 ACTIVE "},         {"", "\U0001F534 "},
      {"expir\u00e9", "\U0001F534 EXPIR\u00c9"},
  };
  for (const Case& c : cases) EXPECT_EQ(statusLabel(c.status).text(), c.label) << c.status;

  account_service::UserProfile user;
  user.Name = "Ana";
  user.Email = "ana@example.com";
  user.Plan = "pro";
  user.EffectiveStatus = "active";
  // Not a date on purpose: such a text is expected in the report unchanged. The negative day count
  // below is likewise printed as it is, not raised to zero.
  user.PlanExpiresAt = "someday";
  user.RemainingDays = -3;
  user.MaxDevices = 5;
  user.ActiveSessionsCount = 1;
  user.PlanDetails.Name = "Pro";
  user.PlanDetails.SpeedMbps = 1000;
  const std::string rule(68, '-');
  EXPECT_EQ(statusReport(user).text(),
            rule + "\n" +
                "\U0001F464 USER ACCOUNT:        Ana <ana@example.com>\n"
                "\U0001F4E6 SUBSCRIPTION PLAN:   Pro (Tier: PRO)\n"
                "\U0001F4F6 SUBSCRIPTION STATUS: \U0001F7E2 ACTIVE\n"
                "\u23F3 VALIDITY / EXPIRY:   someday (-3 days remaining)\n"
                "\U0001F4F1 CONCURRENT DEVICES:  5 allowed (1 active sessions)\n"
                "\u26A1 BANDWIDTH SPEED:     Up to 1000 Mbps\n" +
                rule + "\n\n");
  EXPECT_EQ(renewalNotice().text(),
            "\u26A0\uFE0F  Your plan is expired or inactive.\n"
            "\U0001F449 Please upgrade or renew your plan at: " +
                kDashboard + "\n\n");
}

TEST(Screens, LoginLines) {
  const std::string tail =
      "To view active servers: tovran-vpn servers\n"
      "To connect:             tovran-vpn connect in-mum-01\n";
  // An empty name leaves its place blank, hence the two spaces before the address, and the tier is
  // upper-cased including its umlaut. The last argument of loginSuccess changes only the label in
  // front of the path, so head and tail serve both cases.
  const std::string head =
      "\u2705 LOGIN SUCCESSFUL!\n"
      "   \u2022 Subscriber:  (e@x)\n"
      "   \u2022 Plan Tier:  PL\u00c4N\n";
  EXPECT_EQ(loginSuccess("", "e@x", "pl\u00e4n", "/h/.tovrane/session.json", true).text(),
            head + "   \u2022 Session Saved to: /h/.tovrane/session.json\n\n" + tail);
  EXPECT_EQ(loginSuccess("", "e@x", "pl\u00e4n", "/h/.tovrane/session.json", false).text(),
            head + "   \u2022 Session Not Saved: /h/.tovrane/session.json\n\n" + tail);
  EXPECT_EQ(authenticationFailed("").text(), "\u274C Authentication Failed: \n");
  EXPECT_EQ(noAccessToken().text(),
            "\u274C Authentication Failed: the service's answer holds no access token.\n");
  EXPECT_EQ(inputLineTooLong(65536).text(),
            "\u274C Error: input line too long (more than 65536 bytes).\n");
  EXPECT_EQ(authenticating("http://h/api/auth/login").text(),
            "\nAuthenticating credentials against http://h/api/auth/login ...\n");
  EXPECT_EQ(sessionNotCleared("remove /h/s: permission denied").text(),
            "\u274C Could not clear the session: remove /h/s: permission denied\n");
  // Only the reason passed in is outside text; the sentence around it is the program's own.
  EXPECT_EQ(sessionNotCleared("x").outsideSpans().size(), 1u);
}

TEST(Screens, ConnectOutcomes) {
  struct Case {
    ScreenText screen;
    std::string text;
  };
  // An empty message drops its whole indented line, with no blank left behind. The hint to sign in
  // again appears for status 401 and not for 502, while a denied connection shows the link to the
  // plans with or without a message.
  const Case cases[] = {
      {sessionRefused(401, "Token expired"),
       "\n\u274C CONNECTION FAILED: the account service answered with status 401.\n"
       "   Token expired\n"
       "\n\U0001F449 Please sign in again: tovran-vpn login\n"},
      {sessionRefused(401, ""),
       "\n\u274C CONNECTION FAILED: the account service answered with status 401.\n"
       "\n\U0001F449 Please sign in again: tovran-vpn login\n"},
      {sessionRefused(502, "Bad gateway"),
       "\n\u274C CONNECTION FAILED: the account service answered with status 502.\n"
       "   Bad gateway\n"},
      {connectionFailed("Post \"u\": refused"),
       "\n\u274C CONNECTION FAILED: Post \"u\": refused\n"},
      {connectionDenied(""),
       "\n\u274C CONNECTION DENIED: Subscription Inactive or Expired.\n"
       "\n\U0001F449 Please upgrade your subscription plan at: " +
           kDashboard + "\n"},
      {connectionDenied("Plan over"),
       "\n\u274C CONNECTION DENIED: Subscription Inactive or Expired.\n   Plan over\n"
       "\n\U0001F449 Please upgrade your subscription plan at: " +
           kDashboard + "\n"},
      {handshake("in-mum-01", ""),
       "\U0001F680 Initiating quantum handshake to [in-mum-01] via ...\n"},
      {connectionReport("10.8.0.42/32", "de-fra-01", "gw.example", "WIREGUARD"),
       "\n\U0001F6E1\uFE0F  TUNNEL ESTABLISHED & PROTECTED!\n"
       "   \u2022 Assigned IP:       10.8.0.42/32\n"
       "   \u2022 Cryptography:      ChaCha20-Poly1305 AEAD / Noise_IK\n"
       "   \u2022 Edge Gateway:      de-fra-01 (gw.example)\n"
       "   \u2022 Protocol:          WIREGUARD\n"
       "   \u2022 Fail-Closed Kill:  ACTIVE (0 bytes leaked)\n"
       "   \u2022 DNS Nameserver:    10.13.0.1 (Zero-Log Recursive)\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.screen.text(), c.text);
}

TEST(Screens, BannerAndHelpAreTheProgramsOwnText) {
  // The qualifier is needed: the new variable is already in scope in its own initializer and would
  // hide the function of the same name.
  const std::string banner = screens::banner().text();
  EXPECT_EQ(banner,
            std::string(68, '=') + "\n\U0001F6E1\uFE0F  Tovrane VPN v" +
                std::string(settings::kVersion) +
                " \u2014 High-Performance Quantum-Resistant Cyber Tunnel\n"
                "\U0001F512 Platform: " +
                std::string(settings::kTargetOs) + "/" + std::string(settings::kTargetArch) +
                " | Cryptography: ChaCha20-Poly1305 + Tor Onion\n" + std::string(68, '=') + "\n\n");
  const std::string help = screens::help().text();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 21);  // 17 lines, 4 with an empty line
  EXPECT_TRUE(help.ends_with("  tovran-vpn connect in-mum-01 --proto tor_stealth\n\n"));
  // Without outside spans a Printer writes the text unmasked even to a terminal, which is right
  // only for text the program itself supplies.
  EXPECT_TRUE(screens::banner().outsideSpans().empty());
  EXPECT_TRUE(screens::help().outsideSpans().empty());
}

}  // namespace
}  // namespace tovran::screens
