#pragma once
// The camera profile: "dozured.cfg" in the program folder (default
// calibration, logo, the angle limits of each layout). Which calibration a
// recording gets is calib/calibration_choice.h's rule, the rear-camera
// file-name rule view_layout.h's: the converter shares both.

#include <array>
#include <string>
#include <vector>

#include "playback/view_layout.h"

namespace playback {

constexpr const char* kCameraConfigName = "dozured.cfg";
// The default calibration file when "calib_filename" names none the player
// may use.
constexpr const char* kDefaultCalibrationName = "dome.inf";


struct PlaySettings {
  std::string calibrationPath;  // program folder + "calib_filename"
  std::string logoPath;         // program folder + "logon_fn"
  int needLogo = 0;
  int logoFov = 0;
  std::vector<std::string> cautions;  // values not taken, and why
};

// "min,max" split at the first comma; no comma or empty text gives 0, 0.
std::array<float, 2> ParseAngleRange(const std::string& text);
// Section "camera_param_<index>" of the file at `path`.
AngleLimitSet ReadAngleLimitSet(const std::string& path, int index);
// Section "play_param"; names are relative to `programFolder`. The engine
// rewrites the default calibration for each recording, so "calib_filename"
// must name a file of the program folder itself: an empty name (or no
// dozured.cfg) and a name with a folder in it ("../x.inf") give
// kDefaultCalibrationName. A logo asked for whose file is missing or empty
// is not drawn (the engine would refuse to play). Each with a caution.
PlaySettings ReadPlaySettings(const std::string& path, const std::string& programFolder);

// A path the controller plays: a .mp4 or .ts file (extension after the
// last dot of the file name, any case).
bool HasPlayableExtension(const std::string& mediaPath);

}  // namespace playback
