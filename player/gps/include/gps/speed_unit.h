#pragma once
// Speeds as the user reads them: km/h or mph. The speed label, kestra-gps
// and the caption of converted clips all format through FormatSpeed, so a
// speed reads the same wherever it shows. The unit is the "speed_unit" key
// of "dozured.cfg" ([play_param]); without one it follows the locale.

#include <optional>
#include <string>
#include <string_view>

namespace gps {

enum class SpeedUnit { kKmh, kMph };

// "km/h" or "mph": the unit's text, as the setting stores it and as the
// speed carries it.
const char* SpeedUnitName(SpeedUnit unit);
// The setting's text back ("km/h", "kmh", "mph", any case); nothing for
// anything else.
std::optional<SpeedUnit> ParseSpeedUnit(std::string_view text);
// The other unit: what a right-click on the speed label switches to.
SpeedUnit OtherSpeedUnit(SpeedUnit unit);

// A speed in m/s in the unit; a speed that is not above 0 (a camera may
// write -1 or NaN for "unknown") counts as 0.
double SpeedInUnit(double metresPerSecond, SpeedUnit unit);
// Whole units followed by the unit's name: "18km/h", "11mph".
std::string FormatSpeed(double metresPerSecond, SpeedUnit unit);

// The unit a locale reads speeds in: mph for the United States and the
// United Kingdom ("en_US", "en_GB.UTF-8", "en-US"), km/h elsewhere and for
// an empty, "C" or "POSIX" locale.
SpeedUnit DefaultSpeedUnit(std::string_view locale);
// The user's locale for measurements: LC_ALL, else LC_MEASUREMENT, else
// LANG, the first that is set and not empty.
std::string UserMeasurementLocale();

// The unit stored in the profile at `configPath`; nothing when the file or
// key is missing or holds something else.
std::optional<SpeedUnit> ConfiguredSpeedUnit(const std::string& configPath);
// Stores the unit in the profile, creating its folder; false when the file
// cannot be written.
bool WriteSpeedUnit(const std::string& configPath, SpeedUnit unit);

// Where the user's choice is kept: the camera profile "dozured.cfg" of the
// program folder, or, for a packaged installation whose folder the user
// cannot write, the profile of that name in the user's configuration folder.
std::string SpeedUnitSettingFile();
// The unit speeds show in: the user's choice, else the program folder's
// profile, else the locale's (UserMeasurementLocale).
SpeedUnit UserSpeedUnit();

}  // namespace gps
