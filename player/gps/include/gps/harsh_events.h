#pragma once
// Harsh events: seconds whose G-sensor reading passes the camera profile's
// "harsh_event" level. One rule for everything that shows them: the chart's
// red marks, the marks on the seek slider, the jumps of PageUp/PageDown and
// kestra-gps --events.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gps/gps_record.h"

namespace gps {

// The level of "dozured.cfg" ([play_param] harsh_event, in raw G-sensor
// units, 1000 = 1 g); 0 turns harsh events off. A negative value counts as 0.
inline constexpr int kDefaultHarshThreshold = 1500;
int ReadHarshThreshold(const std::string& configPath);

// The length of the reading (x, y, z), in raw units.
double GSensorMagnitude(const GSensorSample& sample);
// The seconds (sample indices) whose magnitude is above `threshold`, in
// order; none when the threshold is not above 0.
std::vector<int32_t> HarshSeconds(std::span<const GSensorSample> samples, int threshold);
// The G-sensor samples of a track, one per record (second) in order.
std::vector<GSensorSample> SamplesOf(std::span<const GpsRecord> records);

// One event: a run of harsh seconds, each within kEventMergeSeconds of the
// one before (a collision shakes the camera for a few seconds; the driver
// means one event).
inline constexpr int32_t kEventMergeSeconds = 3;
struct HarshEvent {
  int32_t first = 0, last = 0;  // the first and last harsh second of the run
  int32_t peakSecond = 0;       // where the magnitude is largest
  double peak = 0;              // that magnitude, in raw units
};
std::vector<HarshEvent> FindHarshEvents(std::span<const GSensorSample> samples, int threshold);

// A jump lands this many seconds before the event, so that the driver sees
// it coming.
inline constexpr int64_t kEventLeadSeconds = 3;
// Within this many seconds after a jump's landing, a jump back goes to the
// event before rather than to the same one again.
inline constexpr int64_t kEventBackGraceSeconds = 2;
// Where a jump from `position` (seconds) goes: forward to the first event
// whose landing (first second - 3, at least 0) is after the position,
// backward to the last landing more than 2 s before it. Nothing when no
// event lies that way.
std::optional<int64_t> EventJumpTarget(std::span<const HarshEvent> events, int64_t position, bool forward);

}  // namespace gps
