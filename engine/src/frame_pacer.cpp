#include "frame_pacer.h"

#include <algorithm>

#include "engine_hooks.h"

namespace domeview {
namespace {

// A picture is due when its time is at most this far ahead of the clock.
constexpr int64_t kLeadMs = 30;
// Longest wait between two render passes: how soon events, pauses and new
// pictures are noticed when nothing is due.
constexpr int kMaxPassWaitMs = 10;
constexpr int kLastPictureMaxMs = 100;  // the last picture stays at most this long

}  // namespace

void FramePacer::Reset() {
  presented_ = dropped_ = 0;
  taken_ = 0;
  end_seen_at_ = -1;
}

// One pass of the render thread: takes the next picture from the ring when
// its time has come (at most 30 ms ahead of the clock; one picture per
// pass, in ring order) and says how long the pass may wait before the next
// one is due. A picture late by more than a frame is dropped when the one
// behind it is due as well: a renderer slower than the frame rate then
// shows fewer pictures instead of falling ever further behind the sound.
// The last picture of the ring is always shown.
bool FramePacer::TakeDue(int* waitMs) {
  FrameRing& ring = state_.ring;
  const int64_t clock = clock_.Read();
  const int64_t frameMs = FrameDurationMs();
  *waitMs = kMaxPassWaitMs;
  int slot;
  {
    // One critical section from the look to the take, so that a Seek that
    // empties the ring meanwhile cannot leave a stale picture to be taken.
    auto slots = ring.Lock();
    int64_t due = 0;
    if (slots->count == 0 || !slots->pts.Peek(&due)) return false;
    const int64_t lead = clock_.ToMs(due - clock);
    if (lead > kLeadMs) {
      *waitMs = static_cast<int>(std::clamp<int64_t>(lead - kLeadMs, 1, kMaxPassWaitMs));
      return false;
    }
    int64_t next = 0;
    // Not before the first picture: playback starts with it.
    while (taken_ > 0 && slots->count > 1 && clock_.ToMs(due - clock) < -frameMs &&
           slots->pts.PeekSecond(&next) && clock_.ToMs(next - clock) <= kLeadMs) {
      slots->Take();
      ++dropped_;
      due = next;
    }
    slot = slots->Take();
    slots->pinned = slot;
  }
  ring.changed().notify_all();  // room for the decoder
  ++taken_;
  Show(slot);  // counted once it is on the screen
  *waitMs = 0;  // a late picture behind this one goes on the next pass
  return true;
}

// One picture's time at the stream's frame rate; 40 ms when the stream
// states none.
int64_t FramePacer::FrameDurationMs() const {
  const float rate = state_.frame_rate;
  return rate > 1.0f ? static_cast<int64_t>(1000.0f / rate) : 40;
}

// The slot is pinned by the caller so that the decoder does not overwrite
// it meanwhile.
void FramePacer::Show(int slot) {
  FrameRing& ring = state_.ring;
  const AVFrame* picture = ring.picture(slot);
  window_.Upload(picture, ring.width(), ring.height());
  if (TestHooks().picture_shown) {
    TestHooks().picture_shown({picture, clock_.ToMs(picture->pts), clock_.ToMs(clock_.Read())});
  }
  {
    auto slots = ring.Lock();
    slots->pinned = -1;
    slots->shown = slot;
  }
  ring.changed().notify_all();  // the slot is the decoder's again
}

// At the end of the input the decoder has been drained; once the ring is
// empty too, the last picture stays up for one frame time.
bool FramePacer::MediaEnded() {
  video_state& vs = state_;
  {
    auto flags = vs.flags.Lock();
    if (!flags->video_drained || flags->pause) return end_seen_at_ = -1, false;
  }
  if (vs.ring.Lock()->count > 0) return end_seen_at_ = -1, false;
  const int64_t now = ProcessClockMs();
  if (end_seen_at_ < 0) end_seen_at_ = now;
  const int hold = vs.frame_rate > 0 ? std::min(kLastPictureMaxMs, static_cast<int>(1000 / vs.frame_rate))
                                     : kLastPictureMaxMs;
  return now - end_seen_at_ >= hold;
}

}  // namespace domeview
