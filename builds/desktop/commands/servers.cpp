#include "commands/servers.hpp"

#include <algorithm>

#include "account_service/account_service.hpp"
#include "account_service/replies.hpp"
#include "common/huge_pages.hpp"
#include "common/printer.hpp"
#include "json/list_reader.hpp"
#include "screens/server_screens.hpp"

namespace tovran {

namespace {

// Rows of a short list are always held, whatever the body's size.
constexpr std::size_t kMinRowBytes = 1u << 20;

}  // namespace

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
  // gives the service table, anything else the offline one, and nothing of
  // the service table may show before that is known. So the rows are
  // rendered as the body is read, with no record kept per server, and held
  // until the reading ends; past as many bytes of rows as the body has,
  // they are dropped and rendered again in a second reading instead.
  using account_service::Server;
  using account_service::ServerResponse;
  const std::size_t rowLimit = std::max(answer->body.size(), kMinRowBytes);
  ScreenText row;
  std::string rows;  // as they will be written
  bool rowsDropped = false;
  json::ListReader<ServerResponse, Server> servers(
      answer->body, &ServerResponse::Servers,
      [&](const Server& server) {
        if (rowsDropped) return;
        row.clear();
        screens::appendServerRow(row, server);
        // Checked before the row is added (masking on a terminal at most
        // quadruples it), so the held rows never outgrow what was reserved.
        if (rows.size() + 4 * row.size() > rowLimit) {
          std::string().swap(rows);
          rowsDropped = true;
          return;
        }
        if (rows.capacity() < rowLimit) {
          rows.reserve(rowLimit);
          adviseHugePages(rows.data(), rows.capacity());
        }
        out.appendPrinted(rows, row);
      },
      [&] {
        rows.clear();
        rowsDropped = false;
      });
  if (!servers.usable()) {
    out.print(screens::offlineTable());
    return;
  }
  out.print(screens::serviceTableHeader());
  if (!rowsDropped) {
    out.own(rows);  // already in printed form
  } else {
    servers.forEach([&](const Server& server) {
      row.clear();
      screens::appendServerRow(row, server);
      out.print(row);
    });
  }
  out.print(screens::connectHint());
}

}  // namespace tovran
