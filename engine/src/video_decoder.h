#pragma once
// The decode thread's stage: the video decoding (decoder, scaler, output
// picture) behind its lock, turning the video queue's packets into pictures
// in the frame ring and draining the decoder at the end of the input. Seek
// and frame stepping hold the decoding (Hold) while they move the input or
// decode on their own; the decode thread takes it for one packet at a time.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <cstdint>

#include "diagnostics.h"
#include "guarded.h"
#include "video_decoding.h"
#include "video_state.h"

namespace domeview {

class VideoDecoder {
 public:
  using Held = Guarded<VideoDecoding>::Handle;

  // Decodes `state`'s video queue into its ring, and waits on its playback
  // flags.
  VideoDecoder(video_state& state, Diagnostics& diagnostics) : state_(state), diagnostics_(diagnostics) {}
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // -- host threads (opening and releasing the media, Play), Seek, stepping
  Held Hold() { return decoding_.Lock(); }
  // Only tried by stepping, which must not wait behind a packet in progress.
  Held TryHold() { return decoding_.TryLock(); }
  void Release() { *decoding_.Lock() = VideoDecoding{}; }

  // -- the decode thread: decodes until playback quits. kIssFailed when a
  // picture could not be recorded for want of memory.
  int Run();

 private:
  enum Result { kStored, kDropped, kQuit, kStoreFailed };
  int DecodePacket(AVPacket* packet, uint32_t serial);
  int Drain(uint32_t serial);
  int StorePicture(VideoDecoding& video, AVFrame* picture, int64_t pts, uint32_t serial);

  video_state& state_;
  Diagnostics& diagnostics_;
  Guarded<VideoDecoding> decoding_;
};

}  // namespace domeview
