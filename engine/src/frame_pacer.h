#pragma once
// The render thread's pacing: which picture of the ring is due on each
// pass, which late ones are dropped, handing a picture to the render
// window, and when the last picture has stood long enough for playback to
// end. It counts the pictures presented and dropped, which the host may
// read at any time.

#include <atomic>
#include <cstdint>

#include "domeview/iss_domeview.h"
#include "master_clock.h"
#include "render_window.h"
#include "video_state.h"

namespace domeview {

class FramePacer {
 public:
  FramePacer(video_state& state, MasterClock& clock, RenderWindow& window)
      : state_(state), clock_(clock), window_(window) {}
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // -- Play, before the render thread starts
  void Reset();

  // -- the render thread
  // Takes the next picture from the ring when its time has come and hands
  // it to the window. `waitMs`: how long the pass may wait before the next
  // one is due. False when no picture was taken.
  bool TakeDue(int* waitMs);
  // Hands the ring's slot, pinned by the caller, to the window as the
  // picture on screen, and unpins it.
  void Show(int slot);
  // After a present: whether it brought a new picture to the screen.
  void Presented(bool newPicture) {
    if (newPicture) ++presented_;
  }
  // The input has ended, the ring is empty and the last picture has stood
  // for a frame: playback is over. Never while paused (the user may still
  // step back).
  bool MediaEnded();

  // -- any thread
  ISS_PlaybackCounts Counts() const { return {presented_.load(), dropped_.load()}; }

 private:
  int64_t FrameDurationMs() const;

  video_state& state_;
  MasterClock& clock_;
  RenderWindow& window_;
  // Pictures of this playback presented, and dropped for being late.
  std::atomic<int64_t> presented_{0}, dropped_{0};
  // -- render thread only (and Reset, before it starts)
  int64_t taken_ = 0;         // pictures taken from the ring this playback
  int64_t end_seen_at_ = -1;  // process ms when the ring was found empty at the end
};

}  // namespace domeview
