// The update schedule, the seek slider's arithmetic, the window-size table
// and the language client's fallbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controls/seek_slider.h"
#include "controls/window_size.h"
#include "services/language_client.h"
#include "services/launcher.h"
#include "services/update_schedule.h"
#include "temp_folder.h"

namespace {

// Offsets in milliseconds are added to kStampMs, so each case below lands a known number of whole
// or partial days after the stamp.
constexpr int64_t kHourMs = 3600LL * 1000;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kStampMs = 1718447400123;  // 2024-06-15 10:30:00.123 UTC, a Saturday

TEST(UpdateScheduleTest, StampLayoutAndDayCounts) {
  const std::string bytes = services::EncodeStamp(kStampMs);
  ASSERT_EQ(bytes.size(), 16u);
  // The expected value is built with an explicit length of 16 because it holds embedded zero
  // bytes, and a plain string literal would stop at the first one.
  EXPECT_EQ(bytes, std::string("\xE8\x07\x06\0\x06\0\x0F\0\x0A\0\x1E\0\0\0\x7B\0", 16));
  TempFolder folder("stamp");
  const std::string stamp = folder.File("tstamp.qvt");
  // No stamp has been written at this path yet, so the day count is the kNoStampDays marker and an
  // update is due.
  EXPECT_EQ(services::DaysSinceStamp(stamp, kStampMs), services::kNoStampDays);
  EXPECT_TRUE(services::UpdateDue(stamp, kStampMs));
  ASSERT_TRUE(services::WriteStamp(stamp, kStampMs));
  const struct {
    int64_t later;
    int days;
    bool due;
  } cases[] = {{7 * kDayMs + 23 * kHourMs, 7, false}, {8 * kDayMs, 8, true}, {0, 0, false}, {-kDayMs - 1, -1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(services::DaysSinceStamp(stamp, kStampMs + c.later), c.days);
    EXPECT_EQ(services::UpdateDue(stamp, kStampMs + c.later), c.due);
  }
  // Five bytes are shorter than the 16-byte stamp, so the file no longer reads as a stamp and the
  // count falls back to the marker.
  std::ofstream(stamp, std::ios::binary) << "short";
  EXPECT_EQ(services::DaysSinceStamp(stamp, kStampMs), services::kNoStampDays);
}

TEST(SeekSliderTest, TimeTextAndSliderValues) {
  EXPECT_EQ(controls::TimeOfDayText(0), "00:00:00");
  // 3 * 3600 + 25 * 60 + 7 = 12307 seconds.
  EXPECT_EQ(controls::TimeOfDayText(3 * 3600 + 25 * 60 + 7), "03:25:07");
  EXPECT_EQ(controls::TimeOfDayText(86400 + 61), "00:01:01");  // a day wraps the hours
  EXPECT_EQ(controls::TimeLabelText(84, 180), u"00:01:24 / 00:03:00");
  // The slider runs from 0 to 1000: 84 of 180 seconds is 466.67, truncated to 466.
  EXPECT_EQ(controls::SliderValueFor(84, 180), 466);
  EXPECT_EQ(controls::SliderValueFor(180, 180), 1000);
  EXPECT_EQ(controls::SliderValueFor(5, 0), -1);  // duration unknown: the slider stays
  // 500 * 9 / 1000 = 4.5, truncated to 4.
  EXPECT_EQ(controls::PositionForSliderValue(500, 9), 4);
  // A position near 2^40 checks that the product is formed in 64 bits before the division,
  // matching the expected value computed in the same order.
  EXPECT_EQ(controls::PositionForSliderValue(999, int64_t{1} << 40), (int64_t{1} << 40) * 999 / 1000);
}

TEST(WindowSizeTest, RowsByMonitorWidth) {
  const struct {
    int monitor, width, height, playlist;
  } cases[] = {{800, 775, 458, 225},   {1024, 775, 458, 225},   {1025, 968, 544, 225}, {1280, 968, 544, 225},
               {1281, 1058, 584, 246}, {1366, 1058, 584, 246}, {1367, 1224, 658, 225}, {3840, 1224, 658, 225}};
  for (const auto& c : cases) {
    const controls::WindowSizeRow row = controls::WindowSizeForMonitor(c.monitor);
    // Streaming the monitor width names the failing case.
    EXPECT_EQ(row.windowWidth, c.width) << c.monitor;
    EXPECT_EQ(row.windowHeight, c.height) << c.monitor;
    EXPECT_EQ(row.playlistWidth, c.playlist) << c.monitor;
  }
}

TEST(LanguageClientTest, FallsBackWithoutThePlugin) {
  // A client whose Load failed answers every lookup with the given fallback, or with an empty text
  // when none is given.
  services::LanguageClient none;
  EXPECT_FALSE(none.Load("/nonexistent/folder"));
  EXPECT_EQ(none.Text(36, u"fallback"), u"fallback");
  EXPECT_EQ(none.Text(36), u"");
  services::LanguageClient real;
  ASSERT_TRUE(real.Load(KESTRA_BIN_DIR));
  EXPECT_FALSE(real.Text(services::kTextTitle).empty());
  // Even a loaded client falls back for an id it has no text for.
  EXPECT_EQ(real.Text(100000, u"x"), u"x");  // no such text
}

TEST(LauncherTest, StartsProgramsAndReportsMissingOnes) {
  TempFolder folder("launcher");
  // A missing program yields the errno value ENOENT rather than 0.
  EXPECT_EQ(services::StartProgram(folder.File("kalibro"), {"a", "b"}), ENOENT);
  const std::string script = folder.File("probe.sh");
  // The script writes its first two arguments, joined by |, to its own path plus .out, so the test
  // can see that the space in "my clip" survived as one argument.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$0.out\"\n";
  // owner_all grants the execute bit the script needs to be started.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_EQ(services::StartProgram(script, {"/v/my clip.mp4", "/p/dome.inf"}), 0);
  std::string out;
  // The program runs on its own, so the test polls for up to 100 × 50 ms = 5 s until the output
  // file holds a line.
  for (int i = 0; i < 100 && out.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(script + ".out");
    std::getline(in, out);
  }
  EXPECT_EQ(out, "/v/my clip.mp4|/p/dome.inf");
  // An empty parameter is still quoted as "", so it keeps its place ahead of the second one.
  EXPECT_EQ(services::QuotedParameters("", "/p/dome.inf"), "\"\" \"/p/dome.inf\"");
}

}  // namespace
