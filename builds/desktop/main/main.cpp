// Entry point of tovran-vpn: everything else lives in the core library.
#include <string>
#include <vector>

#include "main/front_end.hpp"
#include "platform/process/signals.hpp"

int main(int argc, char** argv) {
  // Output that nobody reads any more is dropped by the printer; the
  // command still runs to its end.
  tovran::ignoreBrokenPipe();
  // A file-size limit fails the write that passes it (the held rows of a
  // long server list then stay in memory); it does not end the program.
  tovran::ignoreFileSizeSignal();
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return tovran::runFrontEnd(args);
}
