#include "command_line.h"

#include <string_view>

namespace kalibro {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") line.action = CommandLine::Action::kHelp;
    if (option == "--version") line.action = CommandLine::Action::kVersion;
  }
  if (argc == 3) {
    line.mediaPath = argv[1];
    line.secondArgument = argv[2];
    line.openAtStart = !line.mediaPath.empty();
  }
  return line;
}

}  // namespace kalibro
