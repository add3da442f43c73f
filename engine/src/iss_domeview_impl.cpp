#include "iss_domeview_impl.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine_hooks.h"
#include "media_input.h"
#include "packet_queue.h"

namespace domeview {
namespace {


}  // namespace

// The view block starts with every viewport disabled, modes, zooms and
// angles at 0, the ring turned by pi/2 (ISS_ViewBlock's own defaults).
ISS_DomeviewImpl::ISS_DomeviewImpl() : state(std::make_unique<video_state>()) { ResetVideoState(*state); }

ISS_DomeviewImpl::~ISS_DomeviewImpl() {
  // The host stops playback first; an engine destroyed while its threads
  // still run would pull the state from under them, so stop them here.
  if (read_thread.joinable() || decode_thread.joinable() || render_thread.joinable() || clock_thread.joinable()) {
    Stop();
  }
  audio_.Release();
  ReleaseMedia(*state, reader_, decoder_);
}

// ---------------------------------------------------------------- Init

int ISS_DomeviewImpl::Init(ISS_InitParams* params) {
  std::lock_guard<std::mutex> control(control_lock_);
  input_serial_ = stop_serial_.load();
  if (playing) return diagnostics.Set("error: the player is playing video, please stop it first;\n"), kIssFailed;
  const int code = OpenForPlay(params);
  PublishMedia();  // what was found, even of a media that failed to open
  return code;
}

// Init without its lock and its refusal while playing.
int ISS_DomeviewImpl::OpenForPlay(ISS_InitParams* params) {
  JoinThreads();  // threads of a playback that ended by itself
  media_open_ = false;
  const char* path = params && params->media_path ? params->media_path : "";
  std::snprintf(media_path, sizeof(media_path), "%s", path);
  audio_.Release();
  ReleaseMedia(*state, reader_, decoder_);
  ResetVideoState(*state);
  clock_.Reset({1, 1000});
  state->view.Lock()->params = params;
  if (!params || !params->media_path) return diagnostics.Set("error: no media path given;\n"), kIssFailed;
  auto takeSound = [this](av::CodecContext decoder, AVStream* stream) {
    return audio_.Prepare(std::move(decoder), stream, &ISS_DomeviewImpl::AudioCallback, this, diagnostics);
  };
  if (const int code = OpenMedia(*state, reader_, decoder_, clock_, media_path, diagnostics, takeSound)) return code;
  state->flags.Lock()->end_notified = false;
  media_open_ = true;
  return kIssOk;
}

void ISS_DomeviewImpl::PublishMedia() {
  const video_state& vs = *state;
  auto media = published_.Lock();
  media->duration = vs.live_input ? ISS_TimeTriple{100, 0, 0} : vs.duration;
  media->video_size_known = vs.video_size_known;
  media->video_width = vs.video_width;
  media->video_height = vs.video_height;
  media->clock_time_base = clock_.time_base();
  media->video_start = 0;
  if (vs.video_stream && vs.video_stream->start_time != kNoTimestamp) {
    media->video_start = av_rescale_q(vs.video_stream->start_time, vs.video_stream->time_base, clock_.time_base());
  }
  media->path = media_path;
}

// ---------------------------------------------------------------- Play

void ISS_DomeviewImpl::PrepareRingForPlay() {
  video_state& vs = *state;
  {
    auto ring = vs.ring.Lock();
    ring->paused = ring->quitting = false;
    vs.ring.Empty(ring);
  }
  // Queues aborted by the end of the previous playback take packets again.
  const uint32_t serial = vs.media_serial.load();
  vs.video_queue.Start();
  vs.audio_queue.Start();
  vs.video_queue.Flush(serial);
  // A decoder drained at the end of the previous playback takes input again.
  avcodec_flush_buffers(decoder_.Hold()->decoder.get());
  audio_.Flush(serial);
}

int ISS_DomeviewImpl::Play(ISS_Callback cb1, void* u1, ISS_Callback endCb, void* u2, ISS_FailCallback failCb) {
  std::lock_guard<std::mutex> control(control_lock_);
  if (playing) return kIssOk;
  input_serial_ = stop_serial_.load();
  if (!media_open_) return diagnostics.Set("error: no media is open, call Init first;\n"), kIssFailed;
  JoinThreads();
  callback1 = cb1, user1 = u1, end_callback = endCb, user2 = u2, fail_callback = failCb;
  PrepareRingForPlay();
  video_state& vs = *state;
  {
    auto flags = vs.flags.Lock();
    *flags = PlaybackFlags{};
    // Running flags go up before any thread starts, so that a thread that
    // ends at once cannot find the others "ended" and report the end early.
    flags->read_running = flags->decode_running = flags->render_running = true;
    flags->clock_running = !HasAudio();
  }
  {
    auto view = vs.view.Lock();
    view->viewports.pending_mode_change = view->viewports.pending_viewport_change = 0;
    view->step_request = kNoStep;
    if (view->use_native_window && view->native_window) platform::ShowWindow(view->native_window, true);
  }
  pacer_.Reset();
  *thread_starts_.Lock() = ThreadStarts{};
  if (!StartThreads() || WaitForThreadsToStart() != kStarted) {
    StopThreads();
    return kIssFailed;
  }
  // A media so short that every thread has already ended stays "not playing".
  // Decided under the lock the last thread out takes to clear `playing`:
  // set after that thread had gone, it would stay set with nothing running,
  // and every later Init would be refused.
  auto flags = vs.flags.Lock();
  if (TestHooks().play_deciding) TestHooks().play_deciding();
  if (flags->AnyRunning()) playing = 1;
  return kIssOk;
}

bool ISS_DomeviewImpl::StartThreads() {
  try {
    if (!HasAudio()) clock_thread = std::thread(&ISS_DomeviewImpl::ClockThreadMain, this);
    read_thread = std::thread(&ISS_DomeviewImpl::ReadThreadMain, this);
    decode_thread = std::thread(&ISS_DomeviewImpl::DecodeThreadMain, this);
    render_alive_ = true;
    render_thread = std::thread(&ISS_DomeviewImpl::RenderThreadMain, this);
    diagnostics.Trace("playback threads started%s", HasAudio() ? "" : ", the clock without sound");
    return true;
  } catch (const std::system_error&) {
    diagnostics.Set("error: can not start the playback threads;\n");
    auto flags = state->flags.Lock();
    // Threads that never started will never clear their flags.
    if (!clock_thread.joinable()) flags->clock_running = false;
    if (!read_thread.joinable()) flags->read_running = false;
    if (!decode_thread.joinable()) flags->decode_running = false;
    if (!render_thread.joinable()) flags->render_running = false, render_alive_ = false;
    return false;
  }
}

// Each of the three threads reports once: started, or (the render thread)
// failed to start.
int ISS_DomeviewImpl::WaitForThreadsToStart() {
  auto starts = thread_starts_.Lock();
  int result = kNotStarted;
  starts.Wait(thread_started_, [&](const ThreadStarts& s) {
    const int states[] = {s.render, s.decode, s.read};
    if (std::count(std::begin(states), std::end(states), kStartFailed)) return result = kStartFailed, true;
    if (std::count(std::begin(states), std::end(states), kStarted) == 3) return result = kStarted, true;
    return false;
  });
  return result;
}

void ISS_DomeviewImpl::SetStartState(int ThreadStarts::*thread, int value) {
  (*thread_starts_.Lock()).*thread = value;
  thread_started_.notify_all();
}

// Every engine thread ends here: the last one out reports the end of
// playback, once per Play.
void ISS_DomeviewImpl::EndOfThread(bool PlaybackFlags::*runningFlag) {
  bool notify = false;
  {
    auto flags = state->flags.Lock();
    (*flags).*runningFlag = false;
    if (flags->AnyRunning()) return;
    diagnostics.Trace("playback ended");
    playing = 0;
    flags->quit = false;
    notify = end_callback && !flags->end_notified;
    flags->end_notified = flags->end_notified || notify;
  }
  // Outside the lock: a host that stops or reopens from its end callback
  // takes the flags' lock again.
  if (notify) end_callback(user2);
}

// ---------------------------------------------------------------- Stop

int ISS_DomeviewImpl::Stop() {
  ++stop_serial_;  // before the lock: an Init holding it gives up its open
  std::lock_guard<std::mutex> control(control_lock_);
  const int code = StopThreads();
  // What the ended threads freed stays in their heaps, which the next
  // playback's new threads may never use again: a player changing files
  // grew by megabytes a change. It goes back to the system now.
  malloc_trim(0);
  return code;
}

void ISS_DomeviewImpl::RequestQuit() {
  diagnostics.Trace("playback told to end");
  ++stop_serial_;  // a read waiting for a network source gives up
  {
    auto flags = state->flags.Lock();
    flags->pause = false;
    flags->quit = true;
  }
  FlagsChanged();
  state->video_queue.Abort();
  state->audio_queue.Abort();
  state->ring.Lock()->quitting = true;
  state->ring.changed().notify_all();
}

int ISS_DomeviewImpl::StopThreads() {
  RequestQuit();
  JoinThreads();
  return kIssOk;
}

void ISS_DomeviewImpl::JoinThreads() {
  for (std::thread* thread : {&clock_thread, &read_thread, &decode_thread, &render_thread}) {
    if (!thread->joinable()) continue;
    // An engine thread never waits for itself: a host that calls Stop or
    // Init from the end callback breaks the calling rules, but must not hang.
    if (thread->get_id() == std::this_thread::get_id()) {
      thread->detach();
    } else {
      thread->join();
    }
  }
}

// ---------------------------------------------------------------- sound

void ISS_DomeviewImpl::AudioCallback(void* user, Uint8* stream, int length) {
  auto* engine = static_cast<ISS_DomeviewImpl*>(user);
  engine->audio_.Fill(stream, length, engine->SoundMayPlay(), engine->volume.load());
}

bool ISS_DomeviewImpl::SoundMayPlay() {
  {
    // Only tried: Pause, Seek and the render thread's teardown hold this
    // lock while they pause or close the device, which waits for this
    // callback to return.
    auto flags = state->flags.TryLock();
    if (!flags.owns_lock() || flags->quit || flags->pause) return false;
  }
  if (!render_ready_) return false;
  // The sound waits for the decoder to get ahead, but not for a picture
  // that does not come: with the sound queue full and the video queue run
  // dry (undecodable or missing video after a seek), the reader waits for
  // room that only the sound can make. The sound then plays over the hole
  // and the pictures follow once they decode again.
  return state->ring.pictures_ready ||
         (state->audio_queue.Count() >= kMaxQueuedPackets && state->video_queue.Count() == 0);
}

// ---------------------------------------------------------------- small slots

// The duration and the video's size as Init found them, and the position
// from the clock: none of them waits for the host-call lock.
ISS_TimeTriple ISS_DomeviewImpl::GetDuration() { return published_.Lock()->duration; }

int64_t ISS_DomeviewImpl::GetPlayPosition() {
  int64_t start;
  AVRational timeBase;
  {
    auto media = published_.Lock();
    start = media->video_start;
    timeBase = media->clock_time_base;
  }
  const int64_t clock = clock_.Read();
  const int64_t position = static_cast<int64_t>(static_cast<double>(clock - start) * av_q2d(timeBase)) + 1;
  state->play_position = position;
  return position;
}

int ISS_DomeviewImpl::SetVolume(int value) {
  volume = std::clamp(value, 0, SDL_MIX_MAXVOLUME);
  return kIssOk;
}

// Without an open video decoder the media named to Init is probed, on the
// calling thread and on an input of its own.
int ISS_DomeviewImpl::GetVideoSize(int* width, int* height) {
  if (!width || !height) return diagnostics.Set("error: no place for the video size;\n"), kIssFailed;
  std::string path;
  {
    auto media = published_.Lock();
    if (media->video_size_known) {
      *width = media->video_width;
      *height = media->video_height;
      return kIssOk;
    }
    path = media->path;
  }
  if (ProbeMedia(path.c_str(), width, height, &diagnostics, StopCheckFromNow()) != 0) return kIssFailed;
  return kIssOk;
}

}  // namespace domeview

// ---------------------------------------------------------------- exports

extern "C" ISS_Domeview* CreateDomeview() {
  avformat_network_init();
  // Picture-sized buffers (the frame ring, the decoders' pictures) go to
  // and from the system directly. With glibc's sliding threshold they
  // stayed in the heap of whichever thread freed them, and every file
  // change started new threads: the player grew to 1.2 GB after twenty
  // changes of a 1080p recording.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  try {
    return new domeview::ISS_DomeviewImpl();
  } catch (...) {  // nothing crosses the library boundary
    return nullptr;
  }
}

extern "C" int DestroyDomeview(ISS_Domeview* engine) {
  delete engine;
  return 0;
}

extern "C" int GetDomeviewPlaybackCounts(ISS_Domeview* engine, ISS_PlaybackCounts* counts) {
  const auto* impl = dynamic_cast<const domeview::ISS_DomeviewImpl*>(engine);
  if (!impl || !counts) return kIssFailed;
  *counts = impl->PlaybackCounts();
  return kIssOk;
}
