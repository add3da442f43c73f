#pragma once
// The engine's per-media state shared by its threads, declared before any
// code so that the pipeline reads from the types alone:
//
//   read thread --(video queue, audio queue)--> decode thread --(frame ring +
//   pts list)--> render thread;  audio queue --> SDL audio callback, which
//   drives the master clock (the clock thread does without sound).
//
// Every field says which lock guards it or which thread owns it; the
// stages (queues, ring) guard themselves.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "avhandles/av_handles.h"
#include "domeview/iss_domeview.h"
#include "guarded.h"
#include "ogl_rendererMgr/view_control.h"
#include "frame_ring.h"
#include "packet_queue.h"

namespace domeview {

constexpr int kAudioBufferBytes = 768000;     // converted audio: 192,000 stereo 16-bit samples
constexpr int kAudioBufferSamples = 192000;   // per channel
constexpr int64_t kNoTimestamp = AV_NOPTS_VALUE;

class ISS_OglRendererMgr;

enum StepRequest : int { kNoStep = -1, kStepBack = 0, kStepForward = 1 };

// -- view block: what the host asks of the render thread and what that
// thread tells back: window geometry, viewports, frame-step requests.
struct ViewBlock {
  const ISS_InitParams* params = nullptr;  // the host's record (not owned)
  int window_x = 0, window_y = 0, window_width = 0, window_height = 0;
  platform::HWND native_window = nullptr;
  int use_native_window = 0;
  // Draw modes, rectangles, zooms, angles and their limits, enabled flags,
  // pending requests and the ring rotation: the fields the renderer manager
  // applies to its viewports.
  ISS_ViewBlock viewports;
  int last_mouse_x = 0, last_mouse_y = 0;  // pointer at the last motion event, window pixels from the top left
  // The render thread's renderer manager while it exists, for the host's
  // angle calls (its geometry is GL-free); the render thread owns it.
  ISS_OglRendererMgr* renderer = nullptr;
  int step_request = kNoStep;
  bool stepping = false;  // a step was made in this pause; the next step back reuses the ring
};

// What every engine thread looks at to know whether to go on.
struct PlaybackFlags {
  bool quit = false;
  bool pause = false;
  bool input_ended = false;    // the reader met the end of the input
  bool video_drained = false;  // the decoder has given up its last picture
  // Each engine thread clears its own flag as it ends; the last one out
  // reports the end of playback.
  bool read_running = false, decode_running = false, render_running = false, clock_running = false;
  bool end_notified = false;  // the end callback ran for this Play
  bool AnyRunning() const { return read_running || decode_running || render_running || clock_running; }
};

struct video_state {
  // The input itself belongs to the reader (reader.h).
  bool live_input = false;  // unknown or unbounded length; set at open
  ISS_TimeTriple duration = {};
  ISS_TimeTriple play_time = {};
  int64_t reserved_value = 0;
  std::atomic<int64_t> play_position{0};  // seconds; the host's position reads write it

  Guarded<ViewBlock> view;
  // Signalled by the render thread when it has applied the pending view
  // requests, and when it ends; SetDrawMode and SetViewport wait on it.
  std::condition_variable view_applied;

  Guarded<PlaybackFlags> flags;
  // Signalled whenever a flag changes: the read and decode threads wait on
  // it while paused or at the end of the input, the clock thread between
  // its ticks.
  std::condition_variable flags_changed;
  // Bumped by Seek and the stepping refill, which move the input: a packet or
  // picture that a thread held across one of them is stale and dropped.
  // Atomic: the ring's and the queues' waits read it under their own locks.
  std::atomic<uint32_t> media_serial{0};

  // -- the sound track as the input names it (its decoder and converter
  // belong to the audio output)
  AVStream* audio_stream = nullptr;
  int audio_stream_index = -1;
  PacketQueue audio_queue;

  // -- the video stream as opened (its decoding belongs to the video
  // decoder, video_decoder.h)
  // The decoder's picture size as opened (known once a decoder exists, even
  // when the open failed later); read-only while playing.
  bool video_size_known = false;
  int video_width = 0, video_height = 0;
  int video_stream_index = -1;
  AVStream* video_stream = nullptr;
  PacketQueue video_queue;

  FrameRing ring;

  float frame_rate = 0;  // r_frame_rate, num / den
};

// Back to the initial values for a new media (the media itself must have
// been released): no streams, zero duration and play time, flags cleared,
// every angle limit back to -180..180. Rectangles, draw
// modes, angles and zooms of the view block stay as they are.
void ResetVideoState(video_state& vs);

}  // namespace domeview
