#include "video_decoding.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "media_input.h"

namespace domeview {

// A picture that already has the ring's layout and size is kept by
// reference (the decoder allocates a new one for its next picture), which
// spares a copy of every picture; any other is converted, or scaled when
// its size changed mid-stream, into the slot's own buffer.
bool VideoDecoding::ConvertInto(FrameRing& ring, int slot, const AVFrame* source, Diagnostics& diagnostics) {
  AVFrame* target = ring.picture(slot);
  const auto format = OrdinaryPixelFormat(static_cast<AVPixelFormat>(source->format));
  if (format == kRingPixelFormat && source->width == ring.width() && source->height == ring.height() &&
      source->buf[0]) {
    av_frame_unref(target);
    if (av_frame_ref(target, source) == 0) return true;
  }
  if (target->buf[0] && !ring.BindSlotBuffer(slot)) return false;
  // The cached context is freed when it cannot be reused, and on failure.
  scaler.reset(sws_getCachedContext(scaler.release(), source->width, source->height, format, ring.width(),
                                    ring.height(), kRingPixelFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) {
    diagnostics.Print("error: on createing converter context for video;\n");
    return false;
  }
  sws_scale(scaler.get(), source->data, source->linesize, 0, source->height, target->data, target->linesize);
  return true;
}

VideoDecoding::Stored VideoDecoding::Store(FrameRing& ring, int slot, const AVFrame* source, int64_t pts,
                                           bool pending, Diagnostics& diagnostics) {
  if (!ConvertInto(ring, slot, source, diagnostics)) return Stored::kNotConverted;
  if (!ring.Commit(slot, pts, pending)) {
    diagnostics.Set("error: on malloc a pts list to push to the pts queue;\n");
    return Stored::kNoMemory;
  }
  return Stored::kYes;
}

}  // namespace domeview
