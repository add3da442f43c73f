// "Export track...": one recording's track as a GPX file, written whole or
// not at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gps/track_export.h"
#include "gps_fixtures.h"

using namespace gpsfixture;

namespace {

// Exports small tracks with ExportTrackGpx into a temporary folder. It checks the written text,
// and on failure it checks the error string and that no '.part' file is left. ReadAll returns a
// whole file as one string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TrackExportTest, WritesOneGpxTrackOfTheFixes) {
  TempFolder folder("track_export");
  gps::GpsRecord west = Record(1, 'A', 40.25, 3.5);
  // 'W' makes the longitude negative, heading -90 is written as 270.00, and speed -2 is written as
  // 0.000.
  west.ewInd = 'W', west.heading = -90, west.speed = -2;  // a corrupt heading and speed stay in range
  const std::vector<gps::GpsRecord> records = {Record(0, 'A'), Record(2, 'V'), west};
  std::string error;
  ASSERT_TRUE(gps::ExportTrackGpx(folder.File("trip.gpx"), records, "drive <1>.mp4", &error)) << error;
  const std::string gpx = ReadAll(folder.File("trip.gpx"));
  EXPECT_EQ(gpx.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"", 0), 0u) << gpx;
  // The recording name is XML-escaped.
  EXPECT_NE(gpx.find("<name>drive &lt;1&gt;.mp4</name>"), std::string::npos);
  EXPECT_NE(gpx.find("lat=\"40.250000000\" lon=\"-3.500000000\"><time>2024-06-15T10:30:01Z</time>"
                     "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>0.000</gpxtpx:speed>"
                     "<gpxtpx:course>270.00</gpxtpx:course>"),
            std::string::npos) << gpx;
  size_t points = 0;
  for (size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1)) ++points;
  // Of the three records, the 'V' one is skipped, leaving two trkpt elements.
  EXPECT_EQ(points, 2u) << "the second without a fix is left out";
  EXPECT_FALSE(std::filesystem::exists(folder.File("trip.gpx.part")));
}

TEST(TrackExportTest, FailureLeavesNothingBehind) {
  TempFolder folder("track_export_fail");
  std::string error;
  const std::vector<gps::GpsRecord> records = {Record(0, 'A')};
  EXPECT_FALSE(gps::ExportTrackGpx(folder.File("no/such/folder/trip.gpx"), records, "x", &error));
  EXPECT_FALSE(error.empty());
  // With a folder at the target path the write fails, and no '.part' file is left.
  std::filesystem::create_directories(folder.File("taken.gpx"));  // a folder where the file should go
  error.clear();
  EXPECT_FALSE(gps::ExportTrackGpx(folder.File("taken.gpx"), records, "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.File("taken.gpx.part")));
}

}  // namespace
