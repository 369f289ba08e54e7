// What sign-in and sign-out print.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/screen_text.hpp"

namespace tovran::screens {

ScreenText emailPrompt();
ScreenText passwordPrompt();
// Ends the password prompt's line after an answer typed without echo.
ScreenText hiddenAnswerEnd();
ScreenText emptyCredentials();
// A prompt's answer longer than `limit` bytes.
ScreenText inputLineTooLong(std::size_t limit);
// "Authenticating credentials against URL ..." after an empty line.
ScreenText authenticating(std::string_view url);
// No response: the call's error text.
ScreenText loginConnectionFailure(std::string_view error);
// A refused sign-in: the service's error, its message or the whole body
// (referenced when long, not copied: it must outlive the text).
ScreenText authenticationFailed(std::string_view message);
// An accepted sign-in whose answer holds no access token.
ScreenText noAccessToken();
// An accepted sign-in whose access token could not stand in a request's
// header: it is not kept.
ScreenText unsendableAccessToken();
ScreenText sessionSaveWarning(std::string_view error);
// `plan` as received; the line shows it upper-cased. `saved` tells whether
// the session file was written. A long name or email is referenced, not
// copied: it must outlive the text.
ScreenText loginSuccess(std::string_view name, std::string_view email, std::string_view plan,
                        std::string_view sessionPath, bool saved);
ScreenText loggedOut();
// Something at the session path that could not be removed.
ScreenText sessionNotCleared(std::string_view error);

}  // namespace tovran::screens
