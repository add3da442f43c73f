#pragma once
// Single-frame stepping while paused. The ring keeps the pictures already
// shown until the decoder overwrites them, so stepping walks back through
// that history and forward through the pictures still waiting; past the
// newest picture it decodes one more, and before the oldest it re-reads the
// input from a little earlier (the refill). All of it runs on the render
// thread, between two passes of its frame loop.

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstdint>
#include <functional>

#include "diagnostics.h"
#include "frame_pacer.h"
#include "master_clock.h"
#include "reader.h"
#include "video_decoder.h"
#include "video_state.h"

namespace domeview {

class FrameStepper {
 public:
  // Moves the input to a place in ms the way Seek does, forgetting every
  // packet, picture and sound of the old place; returns the new place in
  // the clock time base.
  using Reposition = std::function<int64_t(Reader::Held& input, VideoDecoding& video, int64_t positionMs)>;

  FrameStepper(video_state& state, MasterClock& clock, Reader& reader, VideoDecoder& decoder, FramePacer& pacer,
               Diagnostics& diagnostics, Reposition reposition)
      : state_(state), clock_(clock), reader_(reader), decoder_(decoder), pacer_(pacer),
        diagnostics_(diagnostics), reposition_(std::move(reposition)) {}
  FrameStepper(const FrameStepper&) = delete;
  FrameStepper& operator=(const FrameStepper&) = delete;

  // -- Pause, on a host thread: where the clock stood (ms).
  void NotePause(int64_t positionMs) { paused_at_ = positionMs; }

  // -- the render thread: carries out a pending step request of the view
  // block (a step is for a paused picture only).
  void HandleRequest();

 private:
  int ShownSlot();
  bool StepForward();
  bool StepBack(bool first);
  int OlderSlot();
  void ShowStepSlot(int slot);
  int DecodeStepPicture(bool* wait);
  int StoreHistoryPicture(VideoDecoding& video, const AVFrame* picture, int64_t pts);
  bool DecodeNextPicture(Reader::Held& input, VideoDecoding& video, AVFrame* frame, AVPacket* packet,
                         bool fromReaderToo, int64_t* pts, bool* wait);
  bool NextVideoPacket(Reader::Held& input, AVPacket* packet, bool fromReaderToo, bool* wait);
  bool Refill();

  video_state& state_;
  MasterClock& clock_;
  Reader& reader_;
  VideoDecoder& decoder_;
  FramePacer& pacer_;
  Diagnostics& diagnostics_;
  const Reposition reposition_;
  // The pause point, then where the last refill read from (ms). Atomic:
  // Pause writes it on a host thread, stepping on the render thread.
  std::atomic<int64_t> paused_at_{0};
  int cursor_ = -1;  // ring slot on screen while stepping, -1 none (render thread only)
};

}  // namespace domeview
