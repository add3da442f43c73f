#pragma once
// The read thread's stage: the input, read packet by packet into the video
// and the audio queue (at most 50 each). Seek and the stepping refill move
// the input and stepping reads video straight from it: each holds the input
// (Hold) for as long as it works on it, while the read thread takes it for
// one read at a time.

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>

#include "avhandles/av_handles.h"
#include "avhandles/input_open.h"
#include "diagnostics.h"
#include "guarded.h"
#include "master_clock.h"
#include "video_state.h"

namespace domeview {

class Reader {
 public:
  using Held = Guarded<av::Input>::Handle;

  // Reads the streams that `state` names into its queues, video timestamps
  // in `clock`'s time base, and waits on its playback flags. Every call
  // into the input gives up once `stopRequested` says so.
  Reader(video_state& state, MasterClock& clock, Diagnostics& diagnostics, av::InputWatch::StopCheck stopRequested)
      : state_(state), clock_(clock), diagnostics_(diagnostics), watch_(std::move(stopRequested)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // -- host threads, no playback running (Init, the engine's end)
  Held Hold() { return input_.Lock(); }
  void Release() { input_.Lock()->reset(); }
  // The input's wait limit and stop check, for opening it.
  av::InputWatch& Watch() { return watch_; }

  // -- the read thread: reads until playback quits, waiting while paused
  // and at the end of the input (a Seek may move it back).
  void Run();

  // -- Seek and stepping, with the input held
  // Only tried by stepping, which must not wait behind a read in progress.
  Held TryHold() { return input_.TryLock(); }
  // Moves the input backward to the key frame at or before `timestamp` (in
  // the video stream's time base).
  void MoveTo(Held& input, int64_t timestamp);
  // The next video packet of the input, its timestamps in the clock time
  // base; sound read on the way is dropped. False at the end of the input
  // or on a read error, and with `wait` set when the input asks to be read
  // again later.
  bool ReadVideoPacket(Held& input, AVPacket* packet, bool* wait);
  // The read thread holds a video packet it could not queue yet (the queue
  // is full): the next video packet in order is that one, not the input's.
  bool HoldingVideo() const { return holding_video_; }

 private:
  bool WaitUntilMayRead();
  bool QueuePacket(AVPacket* packet, uint32_t serial);

  video_state& state_;
  MasterClock& clock_;
  Diagnostics& diagnostics_;
  av::InputWatch watch_;  // declared before the input, which it outlives
  Guarded<av::Input> input_;
  std::atomic<bool> holding_video_{false};
};

}  // namespace domeview
