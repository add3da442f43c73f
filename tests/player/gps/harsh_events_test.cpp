// Harsh events: the seconds the chart marks red, grouped into events, and
// where PageUp/PageDown land.

#include <gtest/gtest.h>

#include <vector>

#include "gps/harsh_events.h"
#include "samplegen/gps_track.h"

using gps::GSensorSample;
using gps::HarshEvent;

namespace {

// Quiet seconds (1 g straight down) with jolts at the given seconds.
std::vector<GSensorSample> Drive(int seconds, std::vector<std::pair<int, GSensorSample>> jolts) {
  std::vector<GSensorSample> samples(size_t(seconds), GSensorSample{0, 0, 1000});
  for (const auto& [second, sample] : jolts) samples[size_t(second)] = sample;
  return samples;
}

TEST(HarshEventsTest, SecondsAboveTheLevel) {
  // 1500 exactly is not above the level; 1501 is (0, 0, 1501).
  const auto samples = Drive(6, {{1, {0, 0, 1500}}, {2, {0, 0, 1501}}, {4, {-1200, 900, 1000}}});
  EXPECT_EQ(gps::HarshSeconds(samples, 1500), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(gps::HarshSeconds(samples, 3000), std::vector<int32_t>{});
  EXPECT_TRUE(gps::HarshSeconds(samples, 0).empty()) << "0 turns events off";
  EXPECT_TRUE(gps::HarshSeconds(samples, -5).empty());
  // Readings at the ends of int32 neither overflow nor wrap.
  const std::vector<GSensorSample> extreme = {{INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MAX, 0, 0}};
  EXPECT_EQ(gps::HarshSeconds(extreme, 1500), (std::vector<int32_t>{0, 1}));
}

TEST(HarshEventsTest, RunsWithin3SecondsAreOneEvent) {
  // 10, 12 and 13 are one event (gaps of 2 and 1); 17 is 4 s after 13.
  const auto samples = Drive(25, {{10, {2000, 0, 1000}}, {12, {0, 2800, 1000}}, {13, {1600, 0, 1000}},
                                  {17, {0, 0, 2500}}, {24, {0, 0, 1600}}});
  const std::vector<HarshEvent> events = gps::FindHarshEvents(samples, 1500);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, 10);
  EXPECT_EQ(events[0].last, 13);
  EXPECT_EQ(events[0].peakSecond, 12);
  EXPECT_NEAR(events[0].peak, 2973.2, 0.1);
  EXPECT_EQ(events[1].first, 17);
  EXPECT_EQ(events[1].last, 17);
  EXPECT_EQ(events[2].first, 24);
  EXPECT_TRUE(gps::FindHarshEvents(samples, 0).empty());
  EXPECT_TRUE(gps::FindHarshEvents({}, 1500).empty());
}

TEST(HarshEventsTest, JumpsLand3SecondsBeforeAnEvent) {
  // Landings: 0 (event at 2), 7, 27.
  const std::vector<HarshEvent> events = {{2, 2, 2, 2000}, {10, 13, 12, 3000}, {30, 30, 30, 1600}};
  struct Case {
    int64_t position;
    bool forward;
    std::optional<int64_t> target;
  };
  const Case cases[] = {
      {0, true, 7},     // at the first landing already: the next one
      {5, true, 7},   {7, true, 27},  // just landed: on to the next event
      {8, true, 27},  {27, true, std::nullopt}, {100, true, std::nullopt},
      {40, false, 27}, {30, false, 27},  // more than 2 s after the landing: back to it
      {29, false, 7},  {27, false, 7},   // within 2 s of it: the event before
      {12, false, 7},  {9, false, 0},   {2, false, std::nullopt}, {0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gps::EventJumpTarget(events, c.position, c.forward), c.target)
        << "from " << c.position << (c.forward ? " forward" : " back");
  }
  EXPECT_EQ(gps::EventJumpTarget({}, 5, true), std::nullopt);
}

// The sample recordings (up to 12 s): no harsh second of their own, so a
// jolt added to one is its only event.
TEST(HarshEventsTest, SampleDriveHasOnlyTheAddedJolt) {
  std::vector<samplegen::GpsFix> drive = samplegen::MakeDrive(12);
  std::vector<GSensorSample> samples;
  for (const auto& fix : drive) samples.push_back({fix.gx, fix.gy, fix.gz});
  EXPECT_TRUE(gps::HarshSeconds(samples, gps::kDefaultHarshThreshold).empty());
  samplegen::AddHarshJolt(&drive, 9);
  samples[9] = {drive[9].gx, drive[9].gy, drive[9].gz};
  EXPECT_EQ(gps::HarshSeconds(samples, gps::kDefaultHarshThreshold), std::vector<int32_t>{9});
}

}  // namespace
