// Entry point of tovran-vpn: everything else lives in the core library.
#include <string>
#include <vector>

#include "main/front_end.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return tovran::runFrontEnd(args);
}
