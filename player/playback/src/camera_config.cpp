/*
 * Reads the player's profile file: the angle-limit sets of the layouts, the play settings, and
 * which recordings may be played. Angle ranges are "min,max" texts that ParseAngleRange splits and
 * ReadAngleLimitSet gathers into six values. ReadPlaySettings falls back to the default
 * calibration name or drops the logo when the profile's values are unusable, and records a caution
 * for each.
 */
#include "playback/camera_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace playback {
namespace {

// Ordinary decimal conversion of the leading number; 0 for text that is not one.
float ToFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

}  // namespace

// Without a comma the range is {0, 0}; each side converts on its own, so "-30,45" gives {-30, 45}
// and "x,5" gives {0, 5}.
std::array<float, 2> ParseAngleRange(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return {0, 0};
  return {ToFloat(text.substr(0, comma)), ToFloat(text.substr(comma + 1))};
}

// Fills the set in pitch, yaw, roll order, min before max; a missing key reads as empty text and
// so yields 0 for both of its values.
AngleLimitSet ReadAngleLimitSet(const std::string& path, int index) {
  const std::string section = "camera_param_" + std::to_string(index);
  AngleLimitSet limits{};
  int at = 0;
  for (const char* key : {"picth", "yaw", "roll"}) {
    const std::array<float, 2> range = ParseAngleRange(platform::ReadProfileString(section, key, "", path));
    limits[static_cast<size_t>(at++)] = range[0];
    limits[static_cast<size_t>(at++)] = range[1];
  }
  return limits;
}

PlaySettings ReadPlaySettings(const std::string& path, const std::string& programFolder) {
  PlaySettings settings;
  std::string calibration = platform::ReadProfileString("play_param", "calib_filename", "", path);
  if (calibration.empty()) {
    settings.cautions.push_back("no \"calib_filename\" in " + path + ": using " + kDefaultCalibrationName);
    calibration = kDefaultCalibrationName;
  } else if (calibration.find('/') != std::string::npos || calibration == "." || calibration == "..") {
    settings.cautions.push_back("\"calib_filename=" + calibration + "\" in " + path +
                                " is not a file of the program folder: using " + kDefaultCalibrationName);
    calibration = kDefaultCalibrationName;
  }
  settings.calibrationPath = programFolder + calibration;
  settings.logoPath = programFolder + platform::ReadProfileString("play_param", "logon_fn", "", path);
  settings.needLogo = platform::GetPrivateProfileIntA("play_param", "need_logo", 0, path.c_str());
  struct stat logo {};
  // An empty "logon_fn" leaves logoPath as the folder itself, which is not a regular file, so the
  // logo is turned off.
  if (settings.needLogo && !(stat(settings.logoPath.c_str(), &logo) == 0 && S_ISREG(logo.st_mode) && logo.st_size > 0)) {
    settings.cautions.push_back("need_logo is set but \"" + settings.logoPath + "\" is no logo picture: no logo is drawn");
    settings.needLogo = 0;
  }
  settings.logoFov = platform::GetPrivateProfileIntA("play_param", "logo_fov", 0, path.c_str());
  return settings;
}

bool HasPlayableExtension(const std::string& mediaPath) {
  // The extension is lowered first, so "clip.MP4" counts as playable.
  const std::string ext = platform::ToLowerAscii(platform::ExtensionOf(mediaPath));
  return ext == "mp4" || ext == "ts";
}

}  // namespace playback
