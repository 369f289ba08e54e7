// What the status report prints.
#pragma once

#include <string_view>

#include "account_service/replies.hpp"
#include "common/screen_text.hpp"

namespace tovran::screens {

// No usable session: sign-in guidance (the network block follows it).
ScreenText noSession();
// "Querying profile and subscription status from URL ..." and an empty line.
ScreenText profileQuery(std::string_view url);
ScreenText profileUnreachable(std::string_view error);
ScreenText tokenMayBeExpired();
// The framed account report; the profile's values move into it.
ScreenText statusReport(account_service::UserProfile user);
// "🟢 ACTIVE" for exactly "active", else the red circle and the status
// upper-cased.
ScreenText statusLabel(std::string_view effectiveStatus);
ScreenText renewalNotice();
// The four fixed lines of the network status block.
ScreenText networkStatus();

}  // namespace tovran::screens
