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
  auto answer = account_service::fetchServerList(apiBase);
  if (!answer) {
    out.print(screens::offlineWarning());
    out.print(screens::offlineTable());
    return;
  }

  // The status is not examined: a body that decodes into a non-empty list
  // gives the service table, anything else the offline one, and nothing of
  // the service table may show before that is known. So the rows are
  // rendered as the body is read and held until the reading ends.
  account_service::ServerEntries& servers = answer->servers;
  HeldOutput rows(out);
  ScreenText row;
  const auto render = [&row](const account_service::Server& server) -> const ScreenText& {
    row.clear();
    screens::appendServerRow(row, server);
    return row;
  };
  const bool listed =
      servers.read([&](const account_service::Server& server) { rows.add(render(server)); },
                   [&] { rows.restart(); });
  if (!listed) {
    out.print(screens::offlineTable());
    return;
  }
  out.print(screens::serviceTableHeader());
  rows.release();
  out.print(screens::connectHint());
}

}  // namespace tovran
