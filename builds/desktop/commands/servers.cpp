#include "commands/servers.hpp"

#include "account_service/account_service.hpp"
#include "account_service/replies.hpp"
#include "common/printer.hpp"
#include "screens/server_screens.hpp"

namespace tovran {

void handleServers(Printer& out, const std::string& apiBase) {
  using account_service::Operation;
  out.print(screens::serversQuery(account_service::operationUrl(apiBase, Operation::ServerList)));
  out.flush();
  const auto answer = account_service::fetchServerList(apiBase);
  if (!answer) {
    out.print(screens::offlineWarning());
    out.print(screens::offlineTable());
    return;
  }

  // The status is not examined: a body that decodes into a non-empty list
  // gives the service table, anything else the offline one.
  account_service::ServerResponse list;
  if (!json::decode(answer->body, list).ok() || list.Servers.empty()) {
    out.print(screens::offlineTable());
    return;
  }
  out.print(screens::serviceTableHeader());
  ScreenText row;
  for (const account_service::Server& server : list.Servers) {
    row.clear();
    screens::appendServerRow(row, server);
    out.print(row);
  }
  out.print(screens::connectHint());
}

}  // namespace tovran
