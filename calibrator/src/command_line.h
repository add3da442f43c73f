#pragma once
// Kalibro's command line. The player passes two arguments (the recording or
// picture to open, and the calibration file it uses for it, which is kept
// but not used); the desktop's "Open with" passes the chosen file(s), of
// which the first is opened. An empty first argument (the player with
// nothing opened) starts without a file. "--" ends the options.

#include <string>

namespace kalibro {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string mediaPath;
  std::string secondArgument;
  bool openAtStart = false;  // mediaPath was given and is not empty
  std::string error;         // for kError: what is wrong, one line
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

constexpr const char* kUsage =
    "usage: kalibro [RECORDING-OR-PICTURE [CALIBRATION-FILE]]\n"
    "       kalibro --help | --version\n"
    "Finds the lens circle in the first picture of a recording (or in a .jpg picture),\n"
    "lets you fit it with the mouse and saves a calibration file (.inf) for the player.\n"
    "Each successful save prints \"saved <path>\" on standard output.\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

}  // namespace kalibro
