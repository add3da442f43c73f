#pragma once
// Kalibro's command line: exactly two arguments, as the player passes them
// (the recording or picture to open, and the calibration file the player
// uses for it, which is kept but not used); any other count starts without
// a file. --help and --version on their own print and end.

#include <string>

namespace kalibro {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  std::string mediaPath;
  std::string secondArgument;
  bool openAtStart = false;  // mediaPath was given and is not empty
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

constexpr const char* kUsage =
    "usage: kalibro [RECORDING-OR-PICTURE CALIBRATION-FILE]\n"
    "       kalibro --help | --version\n"
    "Finds the lens circle in the first picture of a recording (or in a .jpg picture),\n"
    "lets you fit it with the mouse and saves a calibration file (.inf) for the player.\n"
    "Each successful save prints \"saved <path>\" on standard output.\n";
constexpr const char* kVersion = "kalibro 1.0\n";

}  // namespace kalibro
