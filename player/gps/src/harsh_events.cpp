/*
 * Finds harsh-driving events in per-second G-sensor samples and picks where playback should jump
 * to reach them. Each second whose vector magnitude exceeds the configured threshold is flagged.
 * Flagged seconds lying close together are merged into one event, which keeps its first, last and
 * peak second. An event's landing point sits kEventLeadSeconds before its first second, clamped at
 * zero.
 */
#include "gps/harsh_events.h"

#include <algorithm>
#include <cmath>

#include "platform/profile.h"

namespace gps {
namespace {

// The clamp keeps an event near the start of the track from landing before second 0.
int64_t Landing(const HarshEvent& event) { return std::max<int64_t>(0, event.first - kEventLeadSeconds); }

}  // namespace

int ReadHarshThreshold(const std::string& configPath) {
  const int value = platform::GetPrivateProfileIntA("play_param", "harsh_event", kDefaultHarshThreshold,
                                                    configPath.c_str());
  // A negative configured value becomes 0, which HarshSeconds treats as detection switched off.
  return std::max(0, value);
}

double GSensorMagnitude(const GSensorSample& s) {
  // In double: squares of raw int32 readings pass the int64 range.
  return std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
}

std::vector<int32_t> HarshSeconds(std::span<const GSensorSample> samples, int threshold) {
  std::vector<int32_t> seconds;
  if (threshold <= 0) return seconds;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (GSensorMagnitude(samples[i]) > threshold) seconds.push_back(static_cast<int32_t>(i));
  }
  return seconds;
}

std::vector<GSensorSample> SamplesOf(std::span<const GpsRecord> records) {
  std::vector<GSensorSample> samples;
  samples.reserve(records.size());
  for (const GpsRecord& r : records) samples.push_back({r.gx, r.gy, r.gz});
  return samples;
}

std::vector<HarshEvent> FindHarshEvents(std::span<const GSensorSample> samples, int threshold) {
  std::vector<HarshEvent> events;
  for (const int32_t second : HarshSeconds(samples, threshold)) {
    const double magnitude = GSensorMagnitude(samples[static_cast<size_t>(second)]);
    // A second more than kEventMergeSeconds after the previous event's last second starts a new
    // event. A closer second extends that event and may become its peak.
    if (events.empty() || second - events.back().last > kEventMergeSeconds) {
      events.push_back({second, second, second, magnitude});
      continue;
    }
    HarshEvent& event = events.back();
    event.last = second;
    if (magnitude > event.peak) event.peak = magnitude, event.peakSecond = second;
  }
  return events;
}

std::optional<int64_t> EventJumpTarget(std::span<const HarshEvent> events, int64_t position, bool forward) {
  if (forward) {
    for (const HarshEvent& event : events) {
      if (Landing(event) > position) return Landing(event);
    }
    return std::nullopt;
  }
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    // Going back, events landing within the grace window before the position are passed over, so
    // pressing back again soon after a jump reaches the earlier event rather than the same one.
    if (Landing(*event) < position - kEventBackGraceSeconds) return Landing(*event);
  }
  return std::nullopt;
}

}  // namespace gps
