// The connect command: request a tunnel session, print the connection
// report (or why there is none) and hold the terminal until SIGINT or
// SIGTERM.
#pragma once

#include <string>

namespace tovran {

class Printer;

void handleConnect(Printer& out, const std::string& apiBase, std::string nodeId,
                   const std::string& protocol);

}  // namespace tovran
