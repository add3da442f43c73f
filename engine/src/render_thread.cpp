// The render thread: brings up SDL, the audio device and the render window,
// runs the frame loop that paces the pictures, and tears everything down
// again. Every SDL, GL and GLEW call of the engine is made on this thread.

#include "iss_domeview_impl.h"
#include "thread_name.h"

namespace domeview {
namespace {

constexpr int kIdlePassMs = 10;  // pass interval while paused: events and steps stay prompt

}  // namespace

void ISS_DomeviewImpl::RenderThreadMain() {
  NameThisThread("render");
  int code = RenderStartUp();
  if (code == kIssOk) {
    SetStartState(&ThreadStarts::render, kStarted);
    code = FrameLoop();
  }
  // Nothing is drawn any more: the other threads end as well.
  if (code != kIssOk) RequestQuit();
  render_ready_ = false;
  RenderTeardown();
  render_alive_ = false;
  // Host calls waiting for a view request give up now; taking the lock
  // first keeps the wake from coming between their look and their wait.
  { auto view = state->view.Lock(); }
  state->view_applied.notify_all();
  if (code == kIssOk) return EndOfThread(&PlaybackFlags::render_running);
  // Play waits for this state whether or not the host gave a fail callback.
  SetStartState(&ThreadStarts::render, kStartFailed);
  if (!fail_callback) return EndOfThread(&PlaybackFlags::render_running);
  fail_callback(user2, code);
  // The failure was reported instead of the end; if this thread is the last
  // one, playback is over all the same.
  auto flags = state->flags.Lock();
  flags->render_running = false;
  if (!flags->AnyRunning()) playing = 0;
}

int ISS_DomeviewImpl::RenderStartUp() {
  if (const int code = window_.StartSdl()) return code;
  if (HasAudio()) {
    if (const int code = audio_.OpenDevice(diagnostics)) return code;
  }
  return window_.Open(state->ring.width(), state->ring.height());
}

// ---------------------------------------------------------------- frame loop

int ISS_DomeviewImpl::FrameLoop() {
  for (;;) {
    bool paused;
    {
      auto flags = state->flags.Lock();
      if (flags->quit) return kIssOk;
      paused = flags->pause;
    }
    if (const int code = window_.ApplyPendingRequests()) return code;
    int waitMs = 0;
    if (!paused) {
      pacer_.TakeDue(&waitMs);
    } else {
      waitMs = kIdlePassMs;
    }
    stepper_.HandleRequest();
    window_.PumpEvents();
    pacer_.Presented(window_.PresentIfChanged(view_changed_.exchange(false)));
    // The first frame is the slowest (a software GL compiles its shaders on
    // first use): the clock starts after it.
    render_ready_ = true;
    if (pacer_.MediaEnded()) RequestQuit();
    if (waitMs > 0) window_.WaitForEvent(waitMs);
  }
}

// Teardown holds the flags' lock: the audio callback, which only tries that
// lock, stays out while its device is closed.
void ISS_DomeviewImpl::RenderTeardown() {
  auto flags = state->flags.Lock();
  audio_.CloseDevice();
  window_.Close();
}

}  // namespace domeview
