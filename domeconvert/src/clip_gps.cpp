/*
 * Loads a source's GPS track and cuts it into per-second records for a converted span. For an MP4
 * whose records come from its own 'gps ' index, it also keeps where the blocks lie so ForSpan can
 * copy the matching blocks. GpxPathFor names the GPX file beside an output.
 */
#include "clip_gps.h"

#include <algorithm>
#include <cmath>

#include "gps/byte_source.h"
#include "gps/gps_reader.h"

namespace domeconvert {
namespace {

bool HasSidecar(const std::string& source) {
  const std::string sidecar = gps::MakeSidecarPath(source);
  if (sidecar.empty()) return false;
  const auto file = gps::FileSource::Open(sidecar);
  // A sidecar counts only if it is large enough to hold one record.
  return file && file->Size() >= sizeof(gps::GpsRecord);
}

}  // namespace

void SourceGps::Load(const std::string& source) {
  source_ = source;
  track_.LoadGpsTrack(source, gps::QuietTrace);
  layout_ = {};
  // The blocks are copied only where the records came from them: a sidecar
  // beside an MP4 takes precedence over the MP4's own index.
  if (track_.count() == 0 || gps::IsTransportStreamPath(source) || HasSidecar(source)) return;
  if (const auto file = gps::FileSource::Open(source)) layout_ = gps::WalkMp4(*file, gps::QuietTrace);
  // Kept only when there is one block per record, so that block i belongs to record i.
  if (layout_.gps_box.size() != track_.count()) layout_ = {};
}

ClipGps SourceGps::ForSpan(int64_t start_us, int64_t length_us) const {
  ClipGps clip;
  // E.g. a start of 2.6 s gives first second 3; a length of 4.2 s gives 5 seconds, and `end` is
  // capped at the track's count.
  const int64_t first = std::llround(double(std::max<int64_t>(0, start_us)) / 1e6);
  const int64_t seconds = (std::max<int64_t>(0, length_us) + 999999) / 1000000;
  const int64_t end = std::min<int64_t>(first + seconds, track_.count());
  if (first >= end) return clip;
  clip.records.assign(track_.records().begin() + first, track_.records().begin() + end);
  if (!layout_.gps_box.empty()) {
    const auto file = gps::FileSource::Open(source_);
    if (file) clip.blocks = gps::CopyGpsBlocks(*file, layout_, uint32_t(first), uint32_t(end - first));
  }
  return clip;
}

std::string GpxPathFor(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  // A dot that opens the name or lies in a directory is no extension: "dir.v/clip" gives
  // "dir.v/clip.gpx".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? output.substr(0, dot) : output) + ".gpx";
}

}  // namespace domeconvert
