// Frame timing: the master clock, which
// picture is due on each render pass, the end of the media, and the Seek,
// Pause and Resume operations that move or hold the timeline.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine_hooks.h"
#include "iss_domeview_impl.h"
#include "media_input.h"
#include "packet_queue.h"

namespace domeview {
namespace {

// A picture is due when its time is at most this far ahead of the clock.
constexpr int64_t kLeadMs = 30;
// Longest wait between two render passes: how soon events, pauses and new
// pictures are noticed when nothing is due.
constexpr int kMaxPassWaitMs = 10;
constexpr int64_t kSeekClockWaitMs = 10000;  // at most, for the first picture after a seek
constexpr int kLastPictureMaxMs = 100;    // the last picture stays at most this long

}  // namespace

// ---------------------------------------------------------------- pacing

// One pass of the render thread: takes the next picture from the ring when
// its time has come (at most 30 ms ahead of the clock; one picture per
// pass, in ring order) and says how long the pass may wait before the next
// one is due. A picture late by more than a frame is dropped when the one
// behind it is due as well: a renderer slower than the frame rate then
// shows fewer pictures instead of falling ever further behind the sound.
// The last picture of the ring is always shown.
bool ISS_DomeviewImpl::TakeDueFrame(int* waitMs) {
  FrameRing& ring = state->ring;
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
    while (pictures_taken_ > 0 && slots->count > 1 && clock_.ToMs(due - clock) < -frameMs &&
           slots->pts.PeekSecond(&next) && clock_.ToMs(next - clock) <= kLeadMs) {
      slots->Take();
      ++pictures_dropped_;
      due = next;
    }
    slot = slots->Take();
    slots->pinned = slot;
  }
  ring.changed().notify_all();  // room for the decoder
  ++pictures_taken_;
  ShowSlot(slot);  // counted once it is on the screen
  *waitMs = 0;  // a late picture behind this one goes on the next pass
  return true;
}

// One picture's time at the stream's frame rate; 40 ms when the stream
// states none.
int64_t ISS_DomeviewImpl::FrameDurationMs() const {
  const float rate = state->frame_rate;
  return rate > 1.0f ? static_cast<int64_t>(1000.0f / rate) : 40;
}

// Hands the ring picture to the renderer as the current picture. The slot
// is pinned by the caller so that the decoder does not overwrite it
// meanwhile; this unpins it.
void ISS_DomeviewImpl::ShowSlot(int slot) {
  FrameRing& ring = state->ring;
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
// empty too, the last picture stays up for one frame time and playback
// ends. Not while paused: the user may still step back.
bool ISS_DomeviewImpl::CheckEndOfMedia() {
  video_state& vs = *state;
  {
    auto flags = vs.flags.Lock();
    if (!flags->video_drained || flags->pause) return end_seen_at_ = -1, false;
  }
  if (vs.ring.Lock()->count > 0) return end_seen_at_ = -1, false;
  const int64_t now = ProcessClockMs();
  if (end_seen_at_ < 0) end_seen_at_ = now;
  const int hold = vs.frame_rate > 0 ? std::min(kLastPictureMaxMs, static_cast<int>(1000 / vs.frame_rate))
                                     : kLastPictureMaxMs;
  if (now - end_seen_at_ < hold) return false;
  RequestQuit();
  return true;
}

// ---------------------------------------------------------------- Seek, Pause, Resume

int ISS_DomeviewImpl::Seek(int minutes, int seconds, int milliseconds) {
  std::lock_guard<std::mutex> control(control_lock_);
  diagnostics.Clear();
  video_state& vs = *state;
  const int64_t target = (int64_t{minutes} * 60 + seconds) * 1000 + milliseconds;
  const ISS_TimeTriple d = vs.duration;
  const int64_t duration = (int64_t{d.minutes} * 60 + d.seconds) * 1000 + d.milliseconds;
  if (target >= duration || !media_open_) {
    return diagnostics.Set("error: invalid seeking time: out of video time duration;\n"), kIssFailed;
  }
  {
    auto flags = vs.flags.Lock();
    audio_.PauseDevice(true);
    clock_.SetPaused(true);
    flags->pause = true;
    ++vs.media_serial;  // packets and pictures held across the seek are stale
  }
  vs.ring.WakeWriter();  // a decoder waiting for room lets its stale picture go
  {
    // The read thread lets the input go after its current read, the decode
    // thread the decoder once its held picture has turned stale; neither
    // takes them again while paused.
    auto input = reader_.Hold();
    auto video = decoder_.Hold();
    // Until the next sound (or picture) sets it, the clock runs from the
    // new position rather than the old one.
    clock_.RunFrom(Reposition(input, *video, target));
    vs.ring.Lock()->paused = false;
  }
  {
    auto flags = vs.flags.Lock();
    flags->pause = false;
    clock_.SetPaused(false);
    audio_.PauseDevice(false);
  }
  FlagsChanged();
  if (!HasAudio()) RestartClockAtFirstPicture(kSeekClockWaitMs);
  return kIssOk;
}

// Seek and the stepping refill move the input the same way: whole seconds,
// backward to a key frame, and every packet, picture and sound of the old
// place forgotten. The caller holds the input and the video decoding.
// Returns the new place in the clock time base.
int64_t ISS_DomeviewImpl::Reposition(Reader::Held& input, VideoDecoding& video, int64_t positionMs) {
  video_state& vs = *state;
  // A move lands on whole seconds.
  const AVRational videoBase = vs.video_stream->time_base;
  const int64_t start = vs.video_stream->start_time != kNoTimestamp ? vs.video_stream->start_time : 0;
  const int64_t timestamp = static_cast<int64_t>(static_cast<double>(positionMs / 1000) / av_q2d(videoBase)) + start;
  reader_.MoveTo(input, timestamp);
  avcodec_flush_buffers(video.decoder.get());
  const uint32_t serial = ++vs.media_serial;  // under the input lock: the reader tags by it
  diagnostics.Trace("input moved to %lld s, media serial %u", static_cast<long long>(positionMs / 1000), serial);
  vs.video_queue.Flush(serial);
  audio_.Flush(serial);
  {
    auto ring = vs.ring.Lock();
    vs.ring.Empty(ring);
  }
  {
    auto flags = vs.flags.Lock();
    flags->input_ended = flags->video_drained = false;
  }
  FlagsChanged();
  return av_rescale_q(timestamp, videoBase, clock_.time_base());
}

int ISS_DomeviewImpl::Pause() {
  if (!playing) return kIssOk;
  video_state& vs = *state;
  {
    auto flags = vs.flags.Lock();
    flags->pause = true;
    clock_.SetPaused(true);
    audio_.PauseDevice(true);
  }
  vs.ring.Lock()->paused = true;
  paused_position = std::max<int64_t>(0, clock_.ToMs(clock_.Read()));
  auto view = vs.view.Lock();
  view->stepping = false;
  view->step_request = kNoStep;
  return kIssOk;
}

int ISS_DomeviewImpl::Resume() {
  if (!playing) return kIssOk;
  video_state& vs = *state;
  {
    auto flags = vs.flags.Lock();
    flags->pause = false;
    clock_.SetPaused(false);
    audio_.PauseDevice(false);
  }
  FlagsChanged();
  {
    auto ring = vs.ring.Lock();
    ring->paused = false;
    ring->store_allowance = 0;
  }
  vs.ring.changed().notify_all();
  return kIssOk;
}

}  // namespace domeview
