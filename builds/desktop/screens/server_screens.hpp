// What the server list prints: the service table, row by row, and the
// built-in offline table.
#pragma once

#include <string_view>

#include "account_service/replies.hpp"
#include "common/screen_text.hpp"

namespace tovran::screens {

// "Querying global edge fleet from: URL ..." and an empty line.
ScreenText serversQuery(std::string_view url);
// No response at all: the warning line that comes before the offline table.
ScreenText offlineWarning();
ScreenText offlineTable();
// Header and separator of the service table.
ScreenText serviceTableHeader();
// Appends one row of the service table to `out`.
void appendServerRow(ScreenText& out, const account_service::Server& server);
// The hint after the service table.
ScreenText connectHint();

}  // namespace tovran::screens
