/*
 * Walks the arguments once: help, version or an unknown option returns at once, ignoring the rest;
 * anything else not starting with '-', plus "-", empty ones and all after "--", is a file.
 */
#include "command_line.h"

#include <string_view>
#include <vector>

namespace kalibro {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg == "-" || arg[0] != '-') {
      files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (arg == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else {
      line.action = CommandLine::Action::kError;
      line.error = "unknown option " + std::string(arg);
      return line;
    }
  }
  // Files beyond the second are dropped.
  if (!files.empty()) line.mediaPath = files[0];
  if (files.size() > 1) line.secondArgument = files[1];
  line.openAtStart = !line.mediaPath.empty();
  return line;
}

}  // namespace kalibro
