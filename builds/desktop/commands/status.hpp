// The status report: the signed-in account, its plan and the network
// status block.
#pragma once

#include <string>

namespace tovran {

class Printer;

void handleStatus(Printer& out, const std::string& apiBase);

}  // namespace tovran
