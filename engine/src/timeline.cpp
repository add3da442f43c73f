// Seek, Pause, frame steps and Resume: the operations that move or hold the
// timeline, and the reposition that Seek and the stepping refill share.

#include <algorithm>

#include "iss_domeview_impl.h"
#include "packet_queue.h"

namespace domeview {
namespace {

constexpr int64_t kSeekClockWaitMs = 10000;  // at most, for the first picture after a seek

}  // namespace

// ---------------------------------------------------------------- Seek, Pause, Resume

int ISS_DomeviewImpl::Seek(int minutes, int seconds, int milliseconds) {
  std::lock_guard<std::mutex> control(control_lock_);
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
  stepper_.NotePause(std::max<int64_t>(0, clock_.ToMs(clock_.Read())));
  auto view = vs.view.Lock();
  view->stepping = false;
  view->step_request = kNoStep;
  return kIssOk;
}

int ISS_DomeviewImpl::StepFrame(bool forward) {
  if (!playing) return kIssOk;
  state->view.Lock()->step_request = forward ? kStepForward : kStepBack;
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
