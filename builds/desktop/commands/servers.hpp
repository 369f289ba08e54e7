// The server list: the service's edge servers, or the built-in table.
#pragma once

#include <string>

namespace tovran {

class Printer;

void handleServers(Printer& out, const std::string& apiBase);

}  // namespace tovran
