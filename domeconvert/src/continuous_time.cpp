#include "continuous_time.h"

#include <algorithm>

namespace domeconvert {

int64_t ContinuousTime::OffsetFor(int stream, int64_t dts_us, int64_t duration_us) {
  Track& track = tracks_[stream];
  if (dts_us == kUnknown) return offsets_[track.jumps];
  const int64_t duration = std::max<int64_t>(0, duration_us);
  if (track.end_us != kUnknown && dts_us + offsets_[track.jumps] < track.end_us - duration / 2) {
    // The first stream to jump decides the offset; the others, jumping at
    // the same join, take it over.
    ++track.jumps;
    if (track.jumps == offsets_.size()) offsets_.push_back(track.end_us - dts_us);
  }
  const int64_t offset = offsets_[track.jumps];
  track.end_us = std::max(track.end_us, dts_us + offset + duration);
  return offset;
}

}  // namespace domeconvert
