#pragma once
// The engine object. Its operations and threads are spread over files by
// concern:
//   iss_domeview_impl.cpp  construction, Init, Play, Stop, thread start and end
//   view_slots.cpp         viewport, window, angle and zoom slots
//   media_input.cpp        opening and releasing the media, probe
//   read_thread.cpp        read thread (the reader stage runs on it)
//   decode_thread.cpp      decode thread (the video decoder stage runs on it), clock thread
//   timeline.cpp           Seek, Pause, StepFrame, Resume and the reposition they share
//   audio_output.cpp       audio device and callback
//   render_thread.cpp      render thread start-up, frame loop, teardown
//   diagnostics.cpp        error text, cautions and traces
// and the stages each in their own file: master_clock, audio_output,
// packet_queue, frame_ring, reader, video_decoder (with video_decoding),
// render_window, frame_pacer, frame_stepper (guarded.h holds a value with
// its lock).
// The renderer manager (engine/iss_oglPlayer/ogl_rendererMgr) draws the
// viewports; the render window owns it.
//
// What the threads share belongs to a stage that owns it with its lock,
// reachable only through that lock (guarded.h):
//   MasterClock (master_clock.h)     the clock value and its running bookkeeping
//   AudioOutput (audio_output.h)     sound decoder, converter, converted bytes, device
//   PacketQueue (packet_queue.h)     the video and the audio packets
//   FrameRing (frame_ring.h)         ring bookkeeping and the pts list
//   Reader (reader.h)                the input
//   VideoDecoder (video_decoder.h)   VideoDecoding: decoder, scaler, picture
//   video_state::flags               quit, pause, end of input, running flags
//   video_state::view                window geometry, viewports, step requests
// The render thread keeps its window, GL context, renderer manager and
// events in RenderWindow (render_window.h), its pacing in FramePacer
// (frame_pacer.h) and its stepping in FrameStepper (frame_stepper.h).
// Atomics remain where one value is shared without a lock: playing, volume,
// the render thread's alive, ready and redraw signals, the stepper's pause
// point, the media serial, the reader's held-packet mark, the ring's pictures-ready
// mark and the pacer's picture counts.
//
// Lock order: a thread holding one of these takes only those below it.
//   1  control_lock_               host calls that open, move or release the media
//   2  Reader's input              the input (read thread, Seek, stepping)
//   3  VideoDecoder's decoding     video decoder and scaler (decode thread, Seek, stepping)
//   4  video_state::flags          playback and running flags
//   5  video_state::view           window and viewport fields, step requests
//   6  AudioOutput device lock     then SDL's own device lock, under which the callback runs
//   7  FrameRing lock              ring bookkeeping and the pts list
//   8  AudioOutput playout lock    audio decoder, converter, converted bytes
//   9  PacketQueue locks           each queue's packets
//  10  MasterClock lock            the clock value
//  leaves: thread_starts_, published_, the diagnostics' lock
// SDL's audio thread only tries the flags' lock, never waits for it: pausing
// or closing the device under that lock waits for the callback to return.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>

#include "audio_output.h"
#include "domeview/iss_domeview.h"
#include "diagnostics.h"
#include "frame_pacer.h"
#include "frame_stepper.h"
#include "master_clock.h"
#include "platform/window_registry.h"
#include "reader.h"
#include "render_window.h"
#include "video_decoder.h"
#include "video_state.h"

namespace domeview {

enum StartState : int { kNotStarted = 0, kStarted = 1, kStartFailed = 2 };
// What Play waits for before it returns.
struct ThreadStarts {
  int render = kNotStarted, decode = kNotStarted, read = kNotStarted;
};

class ISS_DomeviewImpl final : public ISS_Domeview {
  friend struct EngineTestAccess;  // the engine's own tests look at the view block

 public:
  ISS_DomeviewImpl();
  ~ISS_DomeviewImpl() override;

  int Init(ISS_InitParams* params) override;
  int SetDrawMode(int mode, int viewport) override;
  int SetWindowRect(int x, int y, int width, int height) override;
  int SetNativeWindow(platform::HWND window) override;
  int SetViewport(int x, int y, int width, int height, int viewport) override;
  int DisableViewport(int viewport) override;
  const char* GetErrorText() override { return diagnostics.c_str(); }
  ISS_TimeTriple GetPlayTime() override { return state->play_time; }
  int64_t GetPlayPosition() override;
  ISS_TimeTriple GetDuration() override;
  int64_t GetReserved() override { return state->reserved_value; }
  int Seek(int minutes, int seconds, int milliseconds) override;
  int Play(ISS_Callback callback1, void* user1, ISS_Callback endCallback, void* user2,
           ISS_FailCallback failCallback) override;
  float GetZoom(int viewport) override;
  int GetViewAngles(int viewport, float* a0, float* a1, float* a2) override;
  int SetAngleLimits(float min0, float max0, float min1, float max1, float min2, float max2, int viewport) override;
  int SetViewAngles(float a0, float a1, float a2, int viewport) override;
  int SetVolume(int volume) override;
  int IsPlaying() override { return playing.load(); }
  int Stop() override;
  int Pause() override;
  int Resume() override;
  int PrepareCalibration(const char* mediaPath, const char* calibrationPath) override;
  int GetVideoSize(int* width, int* height) override;
  int StepFrame(bool forward) override;

  ISS_PlaybackCounts PlaybackCounts() const { return pacer_.Counts(); }

  // SDL's audio callback; `user` is the engine object.
  static void AudioCallback(void* user, Uint8* stream, int length);

 private:
  // -- calibration (prepare_calibration.cpp)
  // The picture size of `mediaPath` when it is the media Init opened.
  bool OpenVideoSize(const char* mediaPath, int* width, int* height);

  // -- lifecycle (iss_domeview_impl.cpp)
  int OpenForPlay(ISS_InitParams* params);
  void PublishMedia();
  int StopThreads();  // Stop without the control lock
  // The one way playback ends: every thread is told to quit and every wait
  // it may be in is woken.
  void RequestQuit();
  // Wakes the read, decode and clock threads after a playback flag
  // changed; the caller has released the flags' lock.
  void FlagsChanged() { state->flags_changed.notify_all(); }
  void JoinThreads();
  void SetStartState(int ThreadStarts::*thread, int value);
  bool StartThreads();
  int WaitForThreadsToStart();
  void EndOfThread(bool PlaybackFlags::*runningFlag);
  bool HasAudio() const { return audio_.HasSound(); }
  bool CheckViewport(int viewport);
  void WaitForRequest(Guarded<ViewBlock>::Handle& view, int ISS_ViewBlock::*pending);
  void PrepareRingForPlay();

  // -- read thread (read_thread.cpp)
  void ReadThreadMain();

  // -- decode and clock threads (decode_thread.cpp)
  void DecodeThreadMain();
  void ClockThreadMain();
  // Without sound: restarts the clock at the first picture in the ring once
  // one is there, waiting at most maxWaitMs (false when playback is quitting).
  bool RestartClockAtFirstPicture(int64_t maxWaitMs);

  // -- Seek and the stepping refill (timeline.cpp)
  int64_t Reposition(Reader::Held& input, VideoDecoding& video, int64_t positionMs);

  // -- sound (audio_output.cpp)
  // The sound and with it the clock start once the decoder is ahead (after
  // Play, a seek or a refill), or the video has run dry while the sound
  // queue is full, and the renderer draws; not while paused, seeking or
  // stopping.
  bool SoundMayPlay();

  // -- render thread (render_thread.cpp)
  void RenderThreadMain();
  int RenderStartUp();
  int FrameLoop();
  void RenderTeardown();

  // -- engine fields, in the order of the engine record
  char dropped_file_path[256] = {};  // render thread writes; the host reads on message 1125
  char media_path[260] = {};
  std::atomic<int> playing{0};
  // -- set by Play before the threads start
  ISS_Callback callback1 = nullptr;  // kept, never invoked
  ISS_Callback end_callback = nullptr;
  ISS_FailCallback fail_callback = nullptr;
  void* user1 = nullptr;
  void* user2 = nullptr;
  std::atomic<int> volume{64};  // 0..128
  Diagnostics diagnostics;
  std::thread read_thread, decode_thread, render_thread, clock_thread;
  Guarded<ThreadStarts> thread_starts_;
  std::condition_variable thread_started_;
  std::unique_ptr<video_state> state;

  // Serialises what opens, moves or releases the media from host threads
  // (Init, Play, Stop, Seek): the host calls them from its play, stop and
  // user-interface threads, and Init must not free what a Seek uses.
  std::mutex control_lock_;
  // What the host's periodic reads (GetDuration, GetPlayPosition,
  // GetVideoSize) need of the media, published by Init: they must never
  // wait behind the control lock, which a Seek without sound can hold for
  // seconds.
  struct PublishedMedia {
    ISS_TimeTriple duration = {};  // as GetDuration reports it (100 minutes for live inputs)
    bool video_size_known = false;  // a video decoder was opened
    int video_width = 0, video_height = 0;
    AVRational clock_time_base = {1, 1000};
    int64_t video_start = 0;  // the video stream's start, clock time base
    std::string path;         // the media named to Init, for the probe
  };
  Guarded<PublishedMedia> published_;
  bool media_open_ = false;  // Init succeeded; Play needs it
  // The render thread is up and will answer pending view requests.
  std::atomic<bool> render_alive_{false};
  // The render thread has its window and meshes and has presented its
  // first frame: the sound and the clock start only then, so that a slow
  // renderer start-up does not make the first pictures late.
  std::atomic<bool> render_ready_{false};
  // The host changed the view block (angles, enabled viewports): redraw.
  std::atomic<bool> view_changed_{false};
  // Counts the Stop calls and the ends of playback. An open, a probe or a
  // read of the input gives up once it has changed since that use began,
  // so that Stop reaches an Init that waits for a silent network source:
  // Stop counts before it waits for the control lock.
  std::atomic<uint64_t> stop_serial_{0};
  std::atomic<uint64_t> input_serial_{0};  // stop_serial_ when Init or Play began
  // A stop check for a use of the input that begins now.
  av::InputWatch::StopCheck StopCheckFromNow() {
    return [this, start = stop_serial_.load()] { return stop_serial_.load() != start; };
  }
  // -- the stages
  MasterClock clock_;
  AudioOutput audio_{state->audio_queue, clock_};
  Reader reader_{*state, clock_, diagnostics, [this] { return stop_serial_.load() != input_serial_.load(); }};
  VideoDecoder decoder_{*state, diagnostics};
  RenderWindow window_{state->view, state->view_applied, state->flags, diagnostics, dropped_file_path};
  FramePacer pacer_{*state, clock_, window_};
  FrameStepper stepper_{*state, clock_, reader_, decoder_, pacer_, diagnostics,
                        [this](Reader::Held& input, VideoDecoding& video, int64_t positionMs) {
                          return Reposition(input, video, positionMs);
                        }};
};

}  // namespace domeview
