#pragma once
// The camera profile: "dozured.cfg" in the program folder (default
// calibration, logo, the angle limits of each layout), the calibration file
// placed beside a recording, and the file-name rule for rear-camera
// recordings.

#include <array>
#include <string>

#include "playback/view_layout.h"

namespace playback {

constexpr const char* kCameraConfigName = "dozured.cfg";


struct PlaySettings {
  std::string calibrationPath;  // program folder + "calib_filename"
  std::string logoPath;         // program folder + "logon_fn"
  int needLogo = 0;
  int logoFov = 0;
};

// "min,max" split at the first comma; no comma or empty text gives 0, 0.
std::array<float, 2> ParseAngleRange(const std::string& text);
// Section "camera_param_<index>" of the file at `path`.
AngleLimitSet ReadAngleLimitSet(const std::string& path, int index);
// Section "play_param"; names are relative to `programFolder`.
PlaySettings ReadPlaySettings(const std::string& path, const std::string& programFolder);

// The first "*.inf" in the recording's folder (the directory search's
// order), or empty. The process's current directory is not touched.
std::string FindCalibrationBesideMedia(const std::string& mediaPath);

// Rear-camera recording: a .ts/.mp4 whose base name ends (without regard to
// case) with "B", "OUT" or "EAR", or with "B_SOS"/"B_CCTV" when at least six
// characters long. Such recordings are shown flat in one viewport.
bool IsRearCameraRecording(const std::string& mediaPath);

// A path the controller plays: a .mp4 or .ts file (extension after the
// last dot of the file name, any case).
bool HasPlayableExtension(const std::string& mediaPath);

}  // namespace playback

namespace playback {

// What the player needs of a calibration file: camera count and the picture
// size it was made for. False when the file is not a 380-byte calibration.
struct CalibrationHeader {
  int cameraCount = 0;
  int width = 0;
  int height = 0;
  float halfFovDegrees = 0;  // of the lens; 0 when the file holds none
};
bool ReadCalibrationHeader(const std::string& path, CalibrationHeader* header);

// Among the "*.inf" files beside a recording, the one made for a picture of
// width x height; the first one when none is (or the size is unknown).
std::string ChooseCalibrationBesideMedia(const std::string& mediaPath, int width, int height);

}  // namespace playback
