#pragma once
// The GPS a converted file keeps: the source's records of the converted
// span, one per second of the output, and the source's 'gps ' data blocks
// of those seconds. The output carries them as a GPX file beside it and as
// a 'gps ' index inside it.

#include <string>
#include <vector>

#include "gps/gps_box_writer.h"
#include "gps/gps_record.h"
#include "gps/gps_track.h"

namespace domeconvert {

struct ClipGps {
  std::vector<gps::GpsRecord> records;  // record i: second i of the output
  std::vector<gps::GpsBlock> blocks;    // the same seconds' blocks; empty when the source has no 'gps ' index
};

class SourceGps {
 public:
  // Reads the source's track (sidecar, transport-stream packets, 'gps '
  // index or subtitle track, as the player does) and, for an MP4, where its
  // 'gps ' blocks lie. A source without GPS gives an empty track.
  void Load(const std::string& source);
  const gps::GpsTrack& track() const { return track_; }

  // The seconds of a span of `length_us` from `start_us`: records from the
  // second nearest the start, one per started second of the span.
  ClipGps ForSpan(int64_t start_us, int64_t length_us) const;

 private:
  std::string source_;
  gps::GpsTrack track_;
  gps::Mp4GpsLayout layout_;
};

// "clip_out.mp4" -> "clip_out.gpx"
std::string GpxPathFor(const std::string& output);

}  // namespace domeconvert
