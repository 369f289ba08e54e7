/*
 * Builds the texts of the status command: the query line, the failures, the account report, the
 * renewal notice and the network block. statusReport() takes over a whole profile and calls
 * statusLabel() for its status line; the other functions combine fixed wording with an argument or
 * a settings constant. Nothing is kept between calls.
 */
#include "screens/status_screens.hpp"

#include <string>
#include <utility>

#include "common/settings.hpp"
#include "common/text.hpp"

namespace tovran::screens {

ScreenText noSession() {
  ScreenText s;
  s.own("\u26A0\uFE0F  No active login session found on this device.\n");
  s.own("Please sign in first: tovran-vpn login\n");
  s.own("Or visit the web portal to register: ").own(settings::kDashboardUrl).own("\n\n");
  return s;
}

ScreenText profileQuery(std::string_view url) {
  return ScreenText::around("\U0001F4E1 Querying profile and subscription status from ", url,
                            " ...\n\n");
}

ScreenText profileUnreachable(std::string_view error) {
  return ScreenText::around("\u274C Failed to reach API: ", error, "\n");
}

ScreenText tokenMayBeExpired() {
  return ScreenText::ownText(
      "\u26A0\uFE0F Session token may be expired. Please re-authenticate: tovran-vpn login\n");
}

// The comparison is exact and case-sensitive: "expired" gives the red circle and "EXPIRED",
// "Active" gives the red circle and "ACTIVE", and an empty status leaves the circle with no word
// after it.
ScreenText statusLabel(std::string_view effectiveStatus) {
  ScreenText s;
  if (effectiveStatus == "active") {
    s.own("\U0001F7E2 ACTIVE");
  } else {
    s.own("\U0001F534 ").outsideMoved(text::toUpper(effectiveStatus));
  }
  return s;
}

// Taking the profile by value lets its strings be moved out; a caller that still needs the profile
// must pass a copy. Each moved field is read once, since its content is unspecified afterwards, so
// a new line that shows the same field has to come before the move or copy it.
ScreenText statusReport(account_service::UserProfile user) {
  // The values are moved into the report, not copied: a long one is held
  // once.
  const std::string rule(68, '-');
  ScreenText s;
  s.own(rule).own("\n");
  s.own("\U0001F464 USER ACCOUNT:        ").outsideMoved(std::move(user.Name)).own(" <");
  s.outsideMoved(std::move(user.Email)).own(">\n");
  s.own("\U0001F4E6 SUBSCRIPTION PLAN:   ").outsideMoved(std::move(user.PlanDetails.Name));
  s.own(" (Tier: ").outsideMoved(text::toUpper(user.Plan)).own(")\n");
  // The label may be built from a view of user.EffectiveStatus because it holds its own
  // upper-cased string, so it does not depend on `user`, which ends when this function returns.
  s.own("\U0001F4F6 SUBSCRIPTION STATUS: ").append(statusLabel(user.EffectiveStatus)).own("\n");
  s.own("\u23F3 VALIDITY / EXPIRY:   ").outsideMoved(std::move(user.PlanExpiresAt)).own(" (");
  s.number(user.RemainingDays).own(" days remaining)\n");
  s.own("\U0001F4F1 CONCURRENT DEVICES:  ").number(user.MaxDevices).own(" allowed (");
  s.number(user.ActiveSessionsCount).own(" active sessions)\n");
  s.own("\u26A1 BANDWIDTH SPEED:     Up to ").number(user.PlanDetails.SpeedMbps).own(" Mbps\n");
  s.own(rule).own("\n\n");
  return s;
}

ScreenText renewalNotice() {
  ScreenText s;
  s.own("\u26A0\uFE0F  Your plan is expired or inactive.\n");
  s.own("\U0001F449 Please upgrade or renew your plan at: ").own(settings::kDashboardUrl);
  s.own("\n\n");
  return s;
}

ScreenText networkStatus() {
  ScreenText s;
  s.own("\U0001F6E1\uFE0F  NETWORK SECURITY SHIELD:\n");
  s.own("   \u2713 Fail-Closed Kill Switch: ARMED\n");
  s.own("   \u2713 DNS Leak Resolver:       ACTIVE (Zero-Log 10.13.0.1)\n");
  s.own("   \u2713 Virtual TUN/TAP Driver:  READY (").own(settings::kTargetOs).own(")\n\n");
  return s;
}

}  // namespace tovran::screens
