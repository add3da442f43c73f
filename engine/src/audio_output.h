#pragma once
// The sound: the audio decoder and the converter to 16-bit stereo, the
// SDL audio device, and the converted bytes that the device callback mixes
// at the engine's volume. Playing a packet moves the master clock to it.
//
// Threads: Prepare and Release run on a host thread before and after
// playback. The render thread opens and closes the device; Pause, Resume
// and Seek pause it. SDL's audio thread runs Fill. Flush (Play, Seek, the
// stepping refill) may come while the callback runs: what they share is
// behind the playout lock, which Fill holds for the whole of one call.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <SDL2/SDL.h>

#include <cstdint>

#include "avhandles/av_handles.h"
#include "diagnostics.h"
#include "guarded.h"
#include "master_clock.h"
#include "packet_queue.h"
#include "video_state.h"

namespace domeview {

class AudioOutput {
 public:
  // The packets it plays come from `queue`; what it plays sets `clock`.
  AudioOutput(PacketQueue& queue, MasterClock& clock) : queue_(queue), clock_(clock) {}
  ~AudioOutput() { Release(); }
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // -- host thread, no playback running
  // Takes over the opened decoder of `stream` and makes the converter and
  // the device request. On failure nothing is kept (the media plays
  // without sound) and the error text says why.
  int Prepare(av::CodecContext decoder, AVStream* stream, SDL_AudioCallback callback, void* user, Diagnostics& errors);
  void Release();
  bool HasSound() const { return stream_ != nullptr; }
  int stream_index() const { return stream_ ? stream_->index : -1; }
  const AVStream* stream() const { return stream_; }

  // -- render thread (open, close) and host threads (pause)
  int OpenDevice(Diagnostics& errors);  // and starts it playing
  void CloseDevice();
  void PauseDevice(bool pause);

  // Forgets the queued packets, the decoder's state and what was converted
  // but not played yet, so that the next sound comes from the new position;
  // packets of `serial` are the ones to play from now on.
  void Flush(uint32_t serial);

  // -- SDL's audio thread: fills `stream` (silence where nothing plays).
  // `mayPlay` false keeps the sound and the clock still.
  void Fill(Uint8* stream, int length, bool mayPlay, int volume);

  // Bytes converted and not mixed yet (tests).
  uint32_t BytesLeft() { return playout_.Lock()->bytes_left; }

 private:
  // What the callback works on: the decoder and converter, and the
  // converted sound with the place mixing has reached.
  struct Playout {
    av::CodecContext decoder;
    SwrContext* resampler = nullptr;
    av::Frame frame;
    uint8_t* buffer = nullptr;  // kAudioBufferBytes of converted sound
    uint32_t bytes_left = 0;
    const uint8_t* cursor = nullptr;
  };
  bool DecodeNextPacket(Playout& playout, int silentSamples);
  void ReleasePlayout(Playout& playout);

  PacketQueue& queue_;
  MasterClock& clock_;
  // Set by Prepare and Release while no playback runs; read by every thread.
  AVStream* stream_ = nullptr;
  SDL_AudioSpec wanted_spec_ = {};
  Guarded<Playout> playout_;
  // The device is opened and closed by the render thread while host
  // threads may pause it. Taken before SDL's own device lock (which the
  // callback runs under), never while holding the playout lock.
  Guarded<SDL_AudioDeviceID> device_{0u};
};

}  // namespace domeview
