#pragma once
// Source times made continuous. Recordings joined end to end (two transport
// streams concatenated, a camera that restarted its clock) jump back in
// time; taken as they are, everything after the jump would lie before what
// was already converted. From each jump on, a stream's times move by one
// offset so that they carry on where the stream stood; the streams share
// the offsets, so that picture and sound stay in step across the jump.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace domeconvert {

class ContinuousTime {
 public:
  // The offset, in microseconds, to add to every time of this packet of
  // `stream`, whose decoding time and duration are given (microseconds;
  // `dts_us` may be kUnknown). A packet that starts more than half its
  // duration before the end of the stream's previous one is a jump.
  int64_t OffsetFor(int stream, int64_t dts_us, int64_t duration_us);
  // Jumps met so far, by any stream.
  int jumps() const { return static_cast<int>(offsets_.size()) - 1; }

  static constexpr int64_t kUnknown = INT64_MIN;

 private:
  struct Track {
    int64_t end_us = kUnknown;  // end of the latest packet, with its offset
    size_t jumps = 0;           // the offset in use: offsets_[jumps]
  };
  std::map<int, Track> tracks_;
  std::vector<int64_t> offsets_{0};  // after the n-th jump of any stream
};

}  // namespace domeconvert
