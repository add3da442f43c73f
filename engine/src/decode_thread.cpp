// The decode thread runs the video decoder stage (video_decoder.h); the
// clock thread keeps the master clock for media without sound.

#include <chrono>
#include <thread>

#include "iss_domeview_impl.h"
#include "thread_name.h"

namespace domeview {
namespace {

constexpr int kClockStepMs = 5;  // the clock thread's resolution
constexpr auto kClockStep = std::chrono::milliseconds(kClockStepMs);

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void ISS_DomeviewImpl::DecodeThreadMain() {
  NameThisThread("decode");
  SetStartState(&ThreadStarts::decode, kStarted);
  if (decoder_.Run() != kIssOk) SetStartState(&ThreadStarts::decode, kStartFailed);
  EndOfThread(&PlaybackFlags::decode_running);
}

// ---------------------------------------------------------------- clock thread

void ISS_DomeviewImpl::ClockThreadMain() {
  NameThisThread("clock");
  video_state& vs = *state;
  clock_.StartTicking();
  // The clock starts at the first picture's time rather than at 0, so that
  // a recording whose timestamps start later does not wait for them.
  if (RestartClockAtFirstPicture(INT64_MAX / 2)) {
    for (;;) {
      {
        auto flags = vs.flags.Lock();
        if (flags.WaitFor(vs.flags_changed, kClockStep, [](const PlaybackFlags& f) { return f.quit; })) break;
      }
      clock_.Tick();  // stands still while paused
    }
  }
  EndOfThread(&PlaybackFlags::clock_running);
}

bool ISS_DomeviewImpl::RestartClockAtFirstPicture(int64_t maxWaitMs) {
  video_state& vs = *state;
  const int64_t giveUpAt = ProcessClockMs() + maxWaitMs;
  while (ProcessClockMs() < giveUpAt) {
    int64_t first = 0;
    if (render_ready_ && vs.ring.Lock()->pts.Peek(&first)) {
      clock_.RunFrom(first);
      return true;
    }
    const bool ringEmpty = vs.ring.Lock()->pts.Count() == 0;
    {
      auto flags = vs.flags.Lock();
      if (flags->quit) return false;
      if (!flags->render_running || ((!flags->decode_running || flags->video_drained) && ringEmpty)) {
        return true;  // no picture will come, or none will be drawn
      }
    }
    SleepMs(kClockStepMs);
  }
  return true;
}

}  // namespace domeview
