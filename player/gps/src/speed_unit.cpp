/*
 * Converts stored speeds in metres per second to km/h or mph, formats them for display, and
 * decides which unit the user sees. The unit comes from the speed_unit key under play_param, read
 * first from the setting file and then from the program-folder copy. If neither holds a recognised
 * value, the user's locale decides.
 */
#include "gps/speed_unit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/paths.h"
#include "platform/profile.h"

namespace gps {
namespace {

constexpr double kKmhPerMps = 3.6;
// 3600 seconds per hour over metres per mile, so 1 m/s is about 2.237 mph.
constexpr double kMphPerMps = 3600 / 1609.344;  // an international mile is 1,609.344 m

constexpr const char* kSection = "play_param";
constexpr const char* kKey = "speed_unit";
constexpr const char* kProfileName = "dozured.cfg";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Lengths are compared first, because strncasecmp over a.size() bytes alone would accept "km" as
  // equal to "km/h".
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const char* SpeedUnitName(SpeedUnit unit) { return unit == SpeedUnit::kMph ? "mph" : "km/h"; }

std::optional<SpeedUnit> ParseSpeedUnit(std::string_view text) {
  if (EqualsNoCase(text, "km/h") || EqualsNoCase(text, "kmh")) return SpeedUnit::kKmh;
  if (EqualsNoCase(text, "mph")) return SpeedUnit::kMph;
  return std::nullopt;
}

SpeedUnit OtherSpeedUnit(SpeedUnit unit) { return unit == SpeedUnit::kMph ? SpeedUnit::kKmh : SpeedUnit::kMph; }

double SpeedInUnit(double metresPerSecond, SpeedUnit unit) {
  // Negative speeds and NaN are shown as zero.
  const double speed = metresPerSecond > 0 ? metresPerSecond : 0;  // false for NaN
  return speed * (unit == SpeedUnit::kMph ? kMphPerMps : kKmhPerMps);
}

std::string FormatSpeed(double metresPerSecond, SpeedUnit unit) {
  // A corrupt record may hold 1e300 m/s: "%.0f" of it is 301 digits.
  char text[400];
  // For example, 10 m/s in km/h is 36, giving "36km/h" with no space and no decimals.
  std::snprintf(text, sizeof text, "%.0f%s", SpeedInUnit(metresPerSecond, unit), SpeedUnitName(unit));
  return text;
}

SpeedUnit DefaultSpeedUnit(std::string_view locale) {
  // language, '_' or '-', territory, then the end, a code set or a modifier
  if (locale.size() < 5 || !EqualsNoCase(locale.substr(0, 2), "en")) return SpeedUnit::kKmh;
  // For example, "en_US.UTF-8" and "en-GB" give mph, while "en_USA" (a sixth letter) and "de_DE"
  // give km/h.
  if (locale[2] != '_' && locale[2] != '-') return SpeedUnit::kKmh;
  const std::string_view territory = locale.substr(3, 2);
  if (locale.size() > 5 && locale[5] != '.' && locale[5] != '@') return SpeedUnit::kKmh;
  return EqualsNoCase(territory, "US") || EqualsNoCase(territory, "GB") ? SpeedUnit::kMph : SpeedUnit::kKmh;
}

std::string UserMeasurementLocale() {
  // LC_ALL outranks LC_MEASUREMENT, which outranks LANG; a variable that is set but empty is
  // skipped.
  for (const char* name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

std::optional<SpeedUnit> ConfiguredSpeedUnit(const std::string& configPath) {
  return ParseSpeedUnit(platform::ReadProfileString(kSection, kKey, "", configPath));
}

bool WriteSpeedUnit(const std::string& configPath, SpeedUnit unit) {
  const std::string folder = platform::FolderOf(configPath);
  // The folder is created first, since the profile write cannot create missing folders.
  if (!folder.empty() && !platform::MakeFolders(folder)) return false;
  return platform::WritePrivateProfileStringA(kSection, kKey, SpeedUnitName(unit), configPath.c_str());
}

std::string SpeedUnitSettingFile() {
  // A packaged installation keeps the setting in the user's config folder; otherwise it sits
  // beside the program.
  if (!platform::IsPackagedInstallation()) return platform::ProgramFolderFile(kProfileName);
  return platform::UserConfigFolder() + kProfileName;
}

SpeedUnit UserSpeedUnit() {
  for (const std::string& path : {SpeedUnitSettingFile(), platform::ProgramFolderFile(kProfileName)}) {
    if (const std::optional<SpeedUnit> unit = ConfiguredSpeedUnit(path)) return *unit;
  }
  return DefaultSpeedUnit(UserMeasurementLocale());
}

}  // namespace gps
