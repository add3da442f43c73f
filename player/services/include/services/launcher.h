#pragma once
// Starting the suite's other programs from the program folder. The player
// neither waits for them nor watches them.

#include <string>
#include <vector>

namespace services {

// Starts `program` with `args` (argv[1...]) as a process of its own; 0 on
// success, else the errno of the failure (ENOENT when there is no such file).
int StartProgram(const std::string& program, const std::vector<std::string>& args);

// Opens the desktop's sound settings with the first of the known settings
// programs found on the PATH; false when none is installed (or none starts).
bool OpenSoundSettings();

// "\"%s\" \"%s\"": the calibration tool's parameter text, for the trace.
std::string QuotedParameters(const std::string& media, const std::string& calibration);

}  // namespace services
