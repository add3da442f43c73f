// The GPS presenter with a recording page, panel and chart: the Part's own
// numbers for speed, compass, track text and seeking, the page polls, and
// the map configuration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gps_fixtures.h"
#include "gpsview/export_track.h"
#include "gpsview/gps_presenter.h"
#include "platform/text.h"

using gpsview::CGpsPresenter;
using gpsfixture::Record;

namespace {

// Drives CGpsPresenter against recording fakes. RecordingPage logs every address and script and
// answers page-state polls from a settable state, and RecordingPanel keeps the last texts set. A
// real chart control is inspected directly. PresenterTest::Open writes records to a .gps file,
// loads them as the player does, writes a map type into a config file and runs InitMap. The pump
// callback counts passes, standing for the waiting the presenter does on the page. MapConfigTest
// and ExportTrackTest check the config-to-address mapping and the export action, with the save
// dialog answered through an environment variable.
class RecordingPage : public gpsview::IMapPage {
 public:
  void Load(const std::u16string& address) override { loaded.push_back(platform::Utf16ToUtf8(address)); }
  std::u16string RunScript(const std::u16string& script) override {
    scripts.push_back(platform::Utf16ToUtf8(script));
    // Every script gets the same answer.
    return u"undefined";
  }
  int PageState() override {
    ++polls;
    // Tests set state to 1 for a failed page and 2 for one still loading; 0, the default, lets
    // calls through.
    return state;
  }
  std::vector<std::string> loaded, scripts;
  int state = 0, polls = 0;
};

class RecordingPanel : public gpsview::IGpsPanel {
 public:
  void SetSpeedText(const std::u16string& text) override { speed = platform::Utf16ToUtf8(text); }
  void SetCompassPicture(const std::u16string& name) override { compass = platform::Utf16ToUtf8(name); }
  void SetTimeText(const std::u16string& text) override { time = platform::Utf16ToUtf8(text); }
  // speed starts as "0km/h" so that the assertions that follow compare against a known text.
  std::string speed = "0km/h", compass, time;
};

// A presenter over a track of `records`, read the way the player reads it.
class PresenterTest : public ::testing::Test {
 protected:
  void Open(const std::vector<gps::GpsRecord>& records, int mapType = 1) {
    std::string bytes;
    for (const auto& r : records) bytes += gpsfixture::RecordBytes(r);
    gpsfixture::WriteFile(folder_.File("track.gps"), bytes);
    track_.LoadGpsTrack(folder_.File("track.gps"), gps::QuietTrace);
    // Open rewrites the file on each call, so a second Open in one test changes the map type.
    std::ofstream(folder_.File("rerederiv.cfg")) << "[option]\nmap=" << mapType << "\n";
    presenter_.SetTrack(&track_);
    presenter_.SetPump([this] { ++pumpPasses_; });
    presenter_.InitMap(folder_.File("rerederiv.cfg"));
    // InitMap's own scripts, polls and pump passes are cleared, so assertions count only the
    // test's calls.
    page_.scripts.clear();
    page_.polls = 0;
    pumpPasses_ = 0;
  }
  // The start call's track text, or empty when none was sent.
  std::string SentTrack() const {
    for (const std::string& s : page_.scripts) {
      // Strips the 7 characters of 'start("' and the 2 closing ones, leaving the track text.
      if (s.rfind("start(\"", 0) == 0) return s.substr(7, s.size() - 9);
    }
    return {};
  }

  TempFolder folder_{"gps_presenter"};
  RecordingPage page_;
  RecordingPanel panel_;
  chart::CLineChartCtrl chart_;
  gps::GpsTrack track_;
  CGpsPresenter presenter_{&page_, &panel_, &chart_};
  int pumpPasses_ = 0;
};

TEST_F(PresenterTest, SpeedLabelFollowsValidFixesOnly) {
  gps::GpsRecord moving = Record(0, 'A'), lost = Record(1, 'V');
  moving.speed = 5.0, lost.speed = 9.0;
  Open({moving, lost});
  presenter_.ShowGpsAt(0);
  EXPECT_EQ(panel_.speed, "18km/h");
  // 5 m/s shows as 18 km/h, and a valid fix sends only setpos.
  EXPECT_EQ(page_.scripts, std::vector<std::string>{"setpos(0)"});
  presenter_.ShowGpsAt(1);
  EXPECT_EQ(panel_.speed, "18km/h") << "a second without a fix keeps the label";
  // A record without a fix sends setpos and then HidePos, and the label keeps the last fix's
  // speed.
  EXPECT_EQ(page_.scripts, (std::vector<std::string>{"setpos(0)", "setpos(1)", "HidePos()"}));
  page_.scripts.clear();
  presenter_.ShowGpsAt(2);  // past the last record: nothing at all
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_EQ(chart_.position(), 2) << "the chart still follows the second";
}

// The unit changes the label at once, with the speed it shows: the last
// fix's, kept through seconds without one, or 0 after a new recording.
TEST_F(PresenterTest, SpeedLabelShowsTheChosenUnit) {
  gps::GpsRecord moving = Record(0, 'A'), lost = Record(1, 'V');
  moving.speed = 26.8224, lost.speed = 3.0;  // 60 mph
  Open({moving, lost});
  presenter_.SetSpeedUnit(gps::SpeedUnit::kMph);
  // Switching unit rewrites the label at once; no fix has been shown yet, so it reads 0.
  EXPECT_EQ(panel_.speed, "0mph");
  presenter_.ShowGpsAt(0);
  EXPECT_EQ(panel_.speed, "60mph");
  presenter_.ShowGpsAt(1);
  presenter_.SetSpeedUnit(gps::SpeedUnit::kKmh);
  // 26.8224 m/s is 96.56 km/h, shown rounded as 97; the 'V' second's 3 m/s is not used.
  EXPECT_EQ(panel_.speed, "97km/h") << "the last fix's speed in the new unit";
  presenter_.ResetSpeed();
  EXPECT_EQ(panel_.speed, "0km/h");
  presenter_.SetSpeedUnit(gps::SpeedUnit::kMph);
  EXPECT_EQ(panel_.speed, "0mph");
}

TEST_F(PresenterTest, CompassPictureFollowsTheHeading) {
  const std::pair<double, const char*> cases[] = {
      {0, "mag0181.png"}, {90, "mag0270.png"}, {180, "mag0000.png"}, {359.9, "mag0179.png"}};
  std::vector<gps::GpsRecord> records;
  for (const auto& [heading, picture] : cases) {
    records.push_back(Record(int(records.size()), 'A'));
    records.back().heading = heading;
  }
  Open(records);
  // Headings 0, 90, 180 and 359.9 give pictures 0181, 0270, 0000 and 0179.
  for (uint32_t i = 0; i < records.size(); ++i) {
    presenter_.ShowGpsAt(i);
    EXPECT_EQ(panel_.compass, cases[i].second) << cases[i].first;
  }
}

TEST_F(PresenterTest, OneRecordTrackGetsStopAndStartPositionButNoTrack) {
  Open({Record(0, 'A')});
  presenter_.StartMapTrack(0);
  // With one record there is no track to send, only Stop() and the start position.
  EXPECT_EQ(page_.scripts, (std::vector<std::string>{"Stop()", "setstartpos(0)"}));
}

TEST_F(PresenterTest, TrackTextIsLongitudeFirstWithOutliersPulledToTheMedian) {
  std::vector<gps::GpsRecord> records = {Record(0, 'A', 22.5, 114.0), Record(1, 'A', 22.5001, 114.0002),
                                         Record(2, 'A', 0.0, 0.0), Record(3, 'V', 22.5, 114.0),
                                         Record(4, 'A', 22.5002, 114.0001)};
  records[1].gx = 3, records[1].gy = 4, records[1].gz = 0;
  records[0].gx = records[0].gy = records[0].gz = 0;
  Open(records, 1);
  presenter_.StartMapTrack(0);
  // The valid latitudes sorted are 0, 22.5, 22.5001, 22.5002, and the longitudes 0, 114.0,
  // 114.0001, 114.0002. The third of each, 22.5001 and 114.0001, is the median the (0, 0) fix
  // takes. The 'V' record becomes 'V,V'.
  const std::string track = SentTrack();
  // Each point is longitude then latitude, with 15 decimals, ending in ';'.
  EXPECT_EQ(track.substr(0, 39), "114.000000000000000,22.500000000000000;");
  // The median of the valid fixes is (22.5001, 114.0001): the (0, 0) fix lands there.
  EXPECT_NE(track.find(";114.000100000000003,22.500100000000000;V,V;"), std::string::npos) << track;
  EXPECT_EQ(chart_.samples().size(), 5u) << "every record gives a chart sample";
  // Record 1's G-sensor (3, 4, 0) has magnitude sqrt(9 + 16) = 5.
  EXPECT_EQ(chart_.curve()[1], 5) << "the chart's curve is computed";
}

TEST_F(PresenterTest, MapTypeTwoShiftsPointsInsideChinaOnly) {
  Open({Record(0, 'A', 22.5, 114.0), Record(1, 'V', 22.5, 114.0)}, 2);
  presenter_.StartMapTrack(0);
  char expected[128];
  // Inside China both coordinates of the valid fix move by the offsets in the expected text, and
  // the 'V' record stays 'V,V'.
  std::snprintf(expected, sizeof(expected), "%.15f,%.15f;V,V;", 114.0 + 0.004967451, 22.5 - 0.002986815);
  EXPECT_EQ(SentTrack(), expected);
  EXPECT_EQ(presenter_.mapType(), 2);

  Open({Record(0, 'A', 22.5, 140.0), Record(1, 'V', 22.5, 140.0)}, 2);
  presenter_.StartMapTrack(0);
  EXPECT_EQ(SentTrack(), "140.000000000000000,22.500000000000000;V,V;") << "outside China: unchanged";
}

TEST_F(PresenterTest, SeekRestartsTheTrackAtTheSliderSecond) {
  EXPECT_EQ(gpsview::SeekStartSecond(120, 500), 60);
  // 120 × 500 / 1000 = 60, and 120 × 999 / 1000 = 119.88, which comes out as 120.
  EXPECT_EQ(gpsview::SeekStartSecond(120, 999), 120);
  Open({Record(0, 'A'), Record(1, 'A')});
  std::vector<int> permille;
  presenter_.Seek(500, 120, false, [&](int v) { permille.push_back(v); });
  EXPECT_EQ(permille, std::vector<int>{501});
  ASSERT_GE(page_.scripts.size(), 4u);
  EXPECT_EQ(page_.scripts[0], "window.clearInterval(timer);");
  EXPECT_EQ(page_.scripts[2], "setstartpos(60)");
  // When not paused, there are no pump passes.
  EXPECT_EQ(pumpPasses_, 0);

  page_.scripts.clear();
  presenter_.Seek(999, 120, true, nullptr);  // paused: the page settles, then stands still
  EXPECT_EQ(page_.scripts[2], "setstartpos(120)");
  EXPECT_EQ(page_.scripts.back(), "window.clearInterval(timer);");
  // When paused, ten pump passes run while the page settles, and then the timer is cleared again.
  EXPECT_EQ(pumpPasses_, 10);
}

// A click on the chart at second 30 of 120: the controller seeks to 250
// permille and the track restarts at second 30 itself.
TEST_F(PresenterTest, ChartClickSeeksToThatSecond) {
  Open({Record(0, 'A'), Record(1, 'A')});
  std::vector<int> permille;
  presenter_.SeekToSecond(30, 120, false, [&](int v) { permille.push_back(v); });
  // 30 of 120 seconds is 30 × 1000 / 120 = 250 permille.
  EXPECT_EQ(permille, std::vector<int>{250});
  EXPECT_EQ(page_.scripts[0], "window.clearInterval(timer);");
  EXPECT_EQ(page_.scripts[2], "setstartpos(30)");
  page_.scripts.clear();
  presenter_.SeekToSecond(5, 0, false, [&](int v) { permille.push_back(v); });
  EXPECT_TRUE(page_.scripts.empty()) << "no duration, no seek";
}

TEST_F(PresenterTest, PagePollsAreBounded) {
  page_.state = 2;  // a page that never finishes loading
  Open({Record(0, 'A'), Record(1, 'A')});
  presenter_.InitMap(folder_.File("rerederiv.cfg"));
  // A page stuck loading is polled 11 times with 20 pump passes during InitMap, and then waiting
  // stops.
  EXPECT_EQ(page_.polls, 11);
  EXPECT_EQ(pumpPasses_, 20);

  page_.polls = 0, pumpPasses_ = 0;
  presenter_.StartMapTrack(0);
  // StartMapTrack polls 6 times with 10 passes before sending.
  EXPECT_EQ(page_.polls, 6);
  EXPECT_EQ(pumpPasses_, 10);
  EXPECT_FALSE(SentTrack().empty()) << "still loading after the polls: sent anyway";

  page_.state = 1, page_.scripts.clear();
  chart_.ClearSamples();
  presenter_.StartMapTrack(0);
  // State 1 counts as failed.
  EXPECT_TRUE(page_.scripts.empty()) << "a failed page gets nothing";
  EXPECT_EQ(chart_.samples().size(), 2u) << "the chart fills all the same";
}

// A map type outside 0-2 has no page address: the web view counts it as
// failed at once. The page calls do nothing, and the chart still fills.
TEST_F(PresenterTest, AMapTypeWithoutAPageStillFillsTheChart) {
  page_.state = 1;
  Open({Record(0, 'A'), Record(1, 'A'), Record(2, 'V')}, 7);
  EXPECT_EQ(page_.loaded.back(), "") << "an empty address";
  presenter_.StartMapTrack(0);
  presenter_.ShowGpsAt(2);
  presenter_.StopMapTimer();
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_EQ(page_.polls, 0) << "nothing to wait for";
  EXPECT_EQ(chart_.samples().size(), 3u);
  EXPECT_EQ(chart_.position(), 2);
}

TEST_F(PresenterTest, NoFixMeansNoTrackButMarkerCalls) {
  Open({Record(0, 'V'), Record(1, 'V')});
  presenter_.StartMapTrack(0);
  // With no valid fix StartMapTrack sends no script at all, not even Stop().
  EXPECT_TRUE(page_.scripts.empty());
  presenter_.ShowGpsAt(1);
  EXPECT_EQ(panel_.speed, "0km/h");
  EXPECT_EQ(page_.scripts, (std::vector<std::string>{"setpos(1)", "HidePos()"}));
}

TEST_F(PresenterTest, WithoutPageOrPanelNothingBreaks) {
  Open({Record(0, 'A'), Record(1, 'A')});
  // With a null page, panel and chart, every call must return without using them, and a missing
  // config gives map type 0.
  CGpsPresenter bare(nullptr, nullptr, nullptr);
  bare.SetTrack(&track_);
  bare.SetPump([] {});
  bare.InitMap(folder_.File("missing.cfg"));
  bare.StartMapTrack(0);
  bare.ShowGpsAt(0);
  bare.StopMapTimer();
  EXPECT_EQ(bare.mapType(), 0);
}

TEST(MapConfigTest, PageAddressesByMapType) {
  TempFolder folder("map_config");
  const std::string path = folder.File("rerederiv.cfg");
  const gpsview::MapConfig missing = gpsview::ReadMapConfig(path);
  // A missing config file gives map type 0 and the bundled page with the default tiles.
  EXPECT_EQ(missing.mapType, 0);
  // OpenStreetMap's standard tiles unless told otherwise.
  const std::string osm = "?tiles=https%3A%2F%2Ftile.openstreetmap.org%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png";
  EXPECT_EQ(platform::Utf16ToUtf8(gpsview::MapPageUrl(missing)),
            gpsview::BundledPagesFolder() + "dovoriziri_4.html" + osm);
  // The page's texts in the user's language travel with the address.
  EXPECT_EQ(platform::Utf16ToUtf8(gpsview::MapPageUrl(missing, {"地图不可用", "© OSM & co"})),
            gpsview::BundledPagesFolder() + "dovoriziri_4.html" + osm +
                "&notice=%E5%9C%B0%E5%9B%BE%E4%B8%8D%E5%8F%AF%E7%94%A8&credit=%C2%A9%20OSM%20%26%20co");

  std::ofstream(path) << "[option]\nmap=1\nserver_b=http://maps.example:9191/download\n"
                      << "tiles=http://tiles.example/{z}/{x}/{y}.png\n";
  const gpsview::MapConfig config = gpsview::ReadMapConfig(path);
  // With map=1, server_b replaces the bundled folder for the page, and the tiles template is
  // percent-encoded into the query.
  EXPECT_EQ(platform::Utf16ToUtf8(gpsview::MapPageUrl(config)),
            "http://maps.example:9191/download/morvane_osm_5.html"
            "?tiles=http%3A%2F%2Ftiles.example%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png");

  std::ofstream(path) << "[option]\nmap=2\ntiles=\n";
  // An empty tiles value falls back to the default template.
  EXPECT_EQ(platform::Utf16ToUtf8(gpsview::MapPageUrl(gpsview::ReadMapConfig(path))),
            gpsview::BundledPagesFolder() + "GoogleMapView_key_5.htm" + osm);
  std::ofstream(path) << "[option]\nmap=1\ntiles=none\n";
  // 'none' is passed through unencoded.
  EXPECT_EQ(platform::Utf16ToUtf8(gpsview::MapPageUrl(gpsview::ReadMapConfig(path))),
            gpsview::BundledPagesFolder() + "morvane_osm_5.html?tiles=none");
  std::ofstream(path) << "[option]\nmap=7\n";
  EXPECT_TRUE(gpsview::MapPageUrl(gpsview::ReadMapConfig(path)).empty());
  std::ofstream(path) << "[option]\nmap=abc\n";
  // A map value that is not a number reads as type 0.
  EXPECT_EQ(gpsview::ReadMapConfig(path).mapType, 0);
}

}  // namespace

namespace {

// "Export track..." with the save dialog answered through the environment.
TEST(ExportTrackTest, SavesTheTrackWhereTheUserChose) {
  TempFolder folder("export_track");
  gpsfixture::WriteFile(folder.File("drive.gps"),
                        gpsfixture::RecordBytes(Record(0, 'A')) + gpsfixture::RecordBytes(Record(1, 'A')));
  gps::GpsTrack track;
  track.LoadGpsTrack(folder.File("drive.gps"), gps::QuietTrace);

  // The variable answers the save dialog with this path; a name without an extension gets '.gpx'
  // added.
  setenv("KESTRA_FILEDIALOG", folder.File("trip").c_str(), 1);
  std::string saved;
  EXPECT_EQ(gpsview::ExportTrack(nullptr, track, folder.File("drive.MP4"), &saved), gpsview::ExportResult::kSaved);
  EXPECT_EQ(saved, folder.File("trip.gpx")) << "the extension is added";
  EXPECT_TRUE(std::filesystem::exists(saved));

  setenv("KESTRA_FILEDIALOG", "", 1);
  // An empty answer counts as a cancel.
  EXPECT_EQ(gpsview::ExportTrack(nullptr, track, folder.File("drive.MP4")), gpsview::ExportResult::kCancelled);

  setenv("KESTRA_FILEDIALOG", folder.File("no/such/folder/trip.gpx").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gpsview::ExportTrack(nullptr, track, folder.File("drive.MP4")), gpsview::ExportResult::kFailed);
  // A failed write is reported on stderr.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be saved"), std::string::npos);

  gps::GpsTrack empty;
  EXPECT_EQ(gpsview::ExportTrack(nullptr, empty, folder.File("drive.MP4")), gpsview::ExportResult::kNoTrack);
  // Removed again so that it answers no dialog in later tests.
  unsetenv("KESTRA_FILEDIALOG");
}

}  // namespace
