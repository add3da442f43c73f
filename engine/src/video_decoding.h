#pragma once
// What decoding the video takes: the decoder, the scaler to the ring's
// layout, and the decode thread's output picture. The video decoder stage
// (video_decoder.h) keeps it behind its lock; the decode thread, Seek and
// frame stepping hold that lock while they decode or move the input, and
// pass what they hold down.

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "avhandles/av_handles.h"
#include "diagnostics.h"
#include "frame_ring.h"

namespace domeview {

// The ring's pictures are YUV420P whatever the video's own layout.
constexpr AVPixelFormat kRingPixelFormat = AV_PIX_FMT_YUV420P;

struct VideoDecoding {
  av::CodecContext decoder;
  av::Scaler scaler;  // to the ring's layout and size
  av::Frame picture;  // the decode thread's output picture

  // Puts `source` into the ring's slot, which the caller has taken for
  // writing. False (with a note on standard output when the scaler cannot
  // be made) when it could not.
  bool ConvertInto(FrameRing& ring, int slot, const AVFrame* source, Diagnostics& diagnostics);

  enum class Stored { kYes, kNotConverted, kNoMemory };
  // Converts `source` into the ring's slot at the write index, which the
  // caller has taken for writing, and records it with its time
  // (FrameRing::Commit).
  Stored Store(FrameRing& ring, int slot, const AVFrame* source, int64_t pts, bool pending, Diagnostics& diagnostics);
};

}  // namespace domeview
