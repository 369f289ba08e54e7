// What the connect command prints. The service's words, the address and
// the gateway are referenced by the text made, not copied when long: they
// must outlive it.
#pragma once

#include <string_view>

#include "common/screen_text.hpp"

namespace tovran::screens {

// "🚀 Initiating quantum handshake to [NODE] via PROTOCOL..." with the
// protocol as shown (upper-cased).
ScreenText handshake(std::string_view nodeId, std::string_view protocolShown);
// No response: the call's error text.
ScreenText connectionFailed(std::string_view error);
// A status that grants no tunnel: the status, the service's own words when
// it gave any, and for 401 the way back in.
ScreenText sessionRefused(long status, std::string_view serviceWords);
// Status 403: the denial, with the service's message when not empty.
ScreenText connectionDenied(std::string_view message);
ScreenText keypair();
// The connection report, up to the line that invites Ctrl+C.
ScreenText connectionReport(std::string_view address, std::string_view nodeId,
                            std::string_view gatewayHost, std::string_view protocolShown);
ScreenText ctrlCInvitation();
ScreenText disconnecting(std::string_view nodeId);
ScreenText sessionClosed();

}  // namespace tovran::screens
