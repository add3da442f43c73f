// Speeds in the user's unit: the formatting every speed goes through, the
// locale's default and the setting in the camera profile.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "gps/speed_unit.h"
#include "temp_folder.h"

using gps::SpeedUnit;

namespace {

// Checks FormatSpeed, DefaultSpeedUnit, the unit names, and the profile setting read by
// ConfiguredSpeedUnit and written by WriteSpeedUnit, each against fixed inputs. The profile cases
// work in a temporary folder. kNan feeds FormatSpeed a not-a-number speed, which must print as 0.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(SpeedUnitTest, FormatsInEitherUnit) {
  struct Case {
    double metresPerSecond;
    SpeedUnit unit;
    const char* text;
  };
  const Case cases[] = {
      {5.0, SpeedUnit::kKmh, "18km/h"},   {5.0, SpeedUnit::kMph, "11mph"},
      {26.8224, SpeedUnit::kMph, "60mph"},  // 60 mph exactly
      {27.7778, SpeedUnit::kKmh, "100km/h"}, {27.7778, SpeedUnit::kMph, "62mph"},
      {0.0, SpeedUnit::kMph, "0mph"},     {-3.0, SpeedUnit::kKmh, "0km/h"},
      {kNan, SpeedUnit::kMph, "0mph"},    {0.2, SpeedUnit::kMph, "0mph"},
  };
  // 5 m/s is 18 km/h and 11.18 mph, which shows as 11. 27.7778 m/s is 100.00008 km/h and 62.1 mph.
  // Negative speeds, NaN and 0.2 m/s (0.45 mph) all print 0.
  for (const Case& c : cases) EXPECT_EQ(gps::FormatSpeed(c.metresPerSecond, c.unit), c.text) << c.metresPerSecond;
  // A corrupt record's absurd speed still gives a whole text.
  const std::string huge = gps::FormatSpeed(1e300, SpeedUnit::kKmh);
  EXPECT_EQ(huge.substr(huge.size() - 4), "km/h");
  // 1e300 m/s is about 3.6e300 km/h; a text longer than 300 characters shows it is written out in
  // digits.
  EXPECT_GT(huge.size(), 300u);
}

TEST(SpeedUnitTest, DefaultFollowsTheLocale) {
  const std::pair<const char*, SpeedUnit> cases[] = {
      {"en_US.UTF-8", SpeedUnit::kMph}, {"en_GB", SpeedUnit::kMph},      {"en_GB.utf8@euro", SpeedUnit::kMph},
      {"en-us", SpeedUnit::kMph},       {"en_AU.UTF-8", SpeedUnit::kKmh}, {"en_IE", SpeedUnit::kKmh},
      {"de_DE.UTF-8", SpeedUnit::kKmh}, {"zh_CN.UTF-8", SpeedUnit::kKmh}, {"zh_TW", SpeedUnit::kKmh},
      {"C", SpeedUnit::kKmh},           {"POSIX", SpeedUnit::kKmh},       {"", SpeedUnit::kKmh},
      {"en", SpeedUnit::kKmh},          {"en_USA", SpeedUnit::kKmh},      {"fr_US", SpeedUnit::kKmh},
  };
  // Only English with a US or GB region gives mph, in either letter case and with '-' or '_'.
  // Encoding and '@' suffixes are ignored, while 'en_USA', 'fr_US' and a bare 'en' give km/h.
  for (const auto& [locale, unit] : cases) EXPECT_EQ(gps::DefaultSpeedUnit(locale), unit) << locale;
}

TEST(SpeedUnitTest, UnitNamesRoundTrip) {
  for (SpeedUnit unit : {SpeedUnit::kKmh, SpeedUnit::kMph}) {
    EXPECT_EQ(gps::ParseSpeedUnit(gps::SpeedUnitName(unit)), unit);
    EXPECT_NE(gps::OtherSpeedUnit(unit), unit);
    EXPECT_EQ(gps::OtherSpeedUnit(gps::OtherSpeedUnit(unit)), unit);
  }
  // Parsing ignores letter case.
  EXPECT_EQ(gps::ParseSpeedUnit("MPH"), SpeedUnit::kMph);
  EXPECT_EQ(gps::ParseSpeedUnit("kmh"), SpeedUnit::kKmh);
  // An unknown or empty name parses to nothing, not to a default.
  EXPECT_FALSE(gps::ParseSpeedUnit("knots"));
  EXPECT_FALSE(gps::ParseSpeedUnit(""));
}

TEST(SpeedUnitTest, SettingIsReadAndWrittenBack) {
  TempFolder folder("speed_unit");
  const std::string cfg = folder.File("dozured.cfg");
  // A profile that has other keys but no speed_unit key gives no choice.
  std::ofstream(cfg) << "[play_param]\ncalib_filename=dome.inf\nharsh_event=1500\n";
  EXPECT_FALSE(gps::ConfiguredSpeedUnit(cfg)) << "no key: the locale decides";
  EXPECT_FALSE(gps::ConfiguredSpeedUnit(folder.File("missing.cfg")));

  for (SpeedUnit unit : {SpeedUnit::kMph, SpeedUnit::kKmh}) {
    ASSERT_TRUE(gps::WriteSpeedUnit(cfg, unit));
    EXPECT_EQ(gps::ConfiguredSpeedUnit(cfg), unit);
  }
  std::stringstream text;
  text << std::ifstream(cfg).rdbuf();
  // Writing the key twice leaves the other lines of the profile in place.
  EXPECT_NE(text.str().find("harsh_event=1500"), std::string::npos) << "the rest of the profile is kept";

  // A user's profile in a folder that does not exist yet.
  const std::string user = folder.File("config/kestrago/dozured.cfg");
  // Missing folders on the path are created.
  ASSERT_TRUE(gps::WriteSpeedUnit(user, SpeedUnit::kMph));
  EXPECT_EQ(gps::ConfiguredSpeedUnit(user), SpeedUnit::kMph);

  std::ofstream(cfg) << "[play_param]\nspeed_unit=furlongs\n";
  EXPECT_FALSE(gps::ConfiguredSpeedUnit(cfg)) << "an unknown value is no choice";
  std::ofstream(folder.File("file")) << "x";
  // A parent path that is a regular file makes the write fail.
  EXPECT_FALSE(gps::WriteSpeedUnit(folder.File("file/dozured.cfg"), SpeedUnit::kMph));
}

}  // namespace
