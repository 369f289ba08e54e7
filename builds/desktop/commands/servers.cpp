#include "commands/servers.hpp"

#include "account_service/account_service.hpp"
#include "common/printer.hpp"
#include "output/held_output.hpp"
#include "screens/server_screens.hpp"

namespace tovran {

void handleServers(Printer& out, const std::string& apiBase) {
  using account_service::Operation;
  out.print(screens::serversQuery(account_service::operationUrl(apiBase, Operation::ServerList)));
  out.flush();

  // The status is not examined: a body that decodes into a non-empty list
  // gives the service table, anything else the offline one, and nothing of
  // the service table may show before that is known. So each row is
  // rendered as its server arrives and held until the answer has ended.
  // Each row is written straight into what is held, which holds no more
  // than the answer itself may be: a list whose rows would pass that is a
  // failed call.
  HeldOutput rows(out, kHeldInMemory, files::temporaryDirectory(), kHeldLimit);
  auto answer = account_service::fetchServerList(
      apiBase,
      [&rows](const account_service::Server& server) { screens::appendServerRow(rows, server); },
      [&rows] { rows.restart(); }, [&rows] { return rows.refuses(); });
  if (!answer) {
    out.print(screens::offlineWarning());
    out.print(screens::offlineTable());
    return;
  }
  if (!answer->listed) {
    out.print(screens::offlineTable());
    return;
  }
  out.print(screens::serviceTableHeader());
  rows.release();
  out.print(screens::connectHint());
}

}  // namespace tovran
