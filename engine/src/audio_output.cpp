// Sound through SDL's audio device: the device request, the callback that
// decodes, converts to 16-bit stereo and mixes at the engine's volume, and
// the master clock that the callback drives.

#include "audio_output.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "packet_queue.h"

namespace domeview {
namespace {

constexpr int kOutputChannels = 2;
constexpr int kBytesPerSample = 2;  // signed 16 bits
constexpr int kBytesPerFrame = kOutputChannels * kBytesPerSample;
constexpr int kCallbacksPerSecond = 40;  // at most: about 25 ms of sound per device buffer
constexpr int kMinDeviceSamples = 256;

// SDL wants a power of two: given anything else (an MPEG audio frame of
// 1152 samples), its dummy device calls back at the rate of a 2048-sample
// buffer, so sound, clock and picture ran at 0.56 times real time.
Uint16 DeviceBufferSamples(int sampleRate) {
  int samples = kMinDeviceSamples;
  while (samples * 2 <= sampleRate / kCallbacksPerSecond) samples *= 2;
  return static_cast<Uint16>(samples);
}

}  // namespace

int AudioOutput::Prepare(av::CodecContext decoder, AVStream* stream, SDL_AudioCallback callback, void* user,
                         Diagnostics& errors) {
  Release();
  auto playout = playout_.Lock();
  AVChannelLayout inLayout = {};
  if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout, &decoder->ch_layout) < 0) {
    av_channel_layout_default(&inLayout, std::max(1, decoder->ch_layout.nb_channels));
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const int allocated = swr_alloc_set_opts2(&playout->resampler, &stereo, AV_SAMPLE_FMT_S16, decoder->sample_rate,
                                            &inLayout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  playout->buffer = static_cast<uint8_t*>(av_mallocz(kAudioBufferBytes));
  playout->frame.reset(av_frame_alloc());
  const char* failure = nullptr;
  if (allocated < 0 || !playout->resampler || !playout->buffer || !playout->frame) {
    failure = "error: can not create audio converter;\n";
  } else if (swr_init(playout->resampler) < 0) {
    failure = "error: can not init audio converter;\n";
  }
  if (failure) {
    ReleasePlayout(*playout);
    return errors.Set("%s", failure), kIssFailed;
  }
  wanted_spec_ = {};
  wanted_spec_.freq = decoder->sample_rate;
  wanted_spec_.format = AUDIO_S16SYS;
  wanted_spec_.channels = kOutputChannels;
  wanted_spec_.silence = 0;
  wanted_spec_.samples = DeviceBufferSamples(decoder->sample_rate);
  wanted_spec_.callback = callback;
  wanted_spec_.userdata = user;
  playout->decoder = std::move(decoder);
  stream_ = stream;
  return kIssOk;
}

void AudioOutput::Release() {
  queue_.Flush();
  ReleasePlayout(*playout_.Lock());
  stream_ = nullptr;
  wanted_spec_ = {};
}

void AudioOutput::ReleasePlayout(Playout& playout) {
  av_freep(&playout.buffer);
  swr_free(&playout.resampler);
  playout.frame.reset();
  playout.decoder.reset();
  playout.bytes_left = 0;
  playout.cursor = nullptr;
}

// Render thread start-up, after SDL is up; the device plays at once. A
// desktop without a working sound device still plays the recording: SDL's
// silent driver takes the sound at a real device's pace, so the sound
// keeps driving the clock.
int AudioOutput::OpenDevice(Diagnostics& errors) {
  auto device = device_.Lock();
  // No obtained spec: SDL converts to whatever the hardware wants.
  if (SDL_WasInit(SDL_INIT_AUDIO)) *device = SDL_OpenAudioDevice(nullptr, 0, &wanted_spec_, nullptr, 0);
  if (*device != 0) {
    SDL_PauseAudioDevice(*device, 0);
    return kIssOk;
  }
  const std::string reason = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetError() : "no sound driver";
  // The silent driver stays until SDL's audio shuts down (or the next
  // start-up tries the real ones again): quitting it here would take the
  // device from under another engine playing through it.
  SDL_AudioQuit();
  if (SDL_AudioInit("dummy") == 0) *device = SDL_OpenAudioDevice(nullptr, 0, &wanted_spec_, nullptr, 0);
  if (*device == 0) return errors.Set("error: can't open audio for SDL;\n"), kIssAudioFailed;
  errors.SetAndPrint("caution: no sound device (%s); playing without sound;\n", reason.c_str());
  SDL_PauseAudioDevice(*device, 0);
  return kIssOk;
}

void AudioOutput::CloseDevice() {
  auto device = device_.Lock();
  if (*device == 0) return;
  SDL_PauseAudioDevice(*device, 1);
  SDL_CloseAudioDevice(*device);
  *device = 0;
}

// Pausing waits for a running callback to return (SDL holds its device
// lock around the callback), so after it the callback is not mixing.
void AudioOutput::PauseDevice(bool pause) {
  auto device = device_.Lock();
  if (*device != 0) SDL_PauseAudioDevice(*device, pause ? 1 : 0);
}

void AudioOutput::Flush(uint32_t serial) {
  auto playout = playout_.Lock();
  queue_.Flush(serial);
  if (playout->decoder) avcodec_flush_buffers(playout->decoder.get());
  playout->bytes_left = 0;
  playout->cursor = nullptr;
}

void AudioOutput::Fill(Uint8* stream, int length, bool mayPlay, int volume) {
  // SDL2 hands over a buffer with whatever it held before: every byte that
  // is not mixed below must play as silence.
  std::memset(stream, 0, static_cast<size_t>(length));
  if (!mayPlay) return;
  auto playout = playout_.Lock();
  if (!playout->decoder) return;
  // A device buffer and a decoded packet differ in length: the buffer is
  // filled from as many packets as it takes.
  while (length > 0) {
    if (playout->bytes_left == 0 && !DecodeNextPacket(*playout, length / kBytesPerFrame)) return;
    const uint32_t n = std::min(static_cast<uint32_t>(length), playout->bytes_left);
    SDL_MixAudioFormat(stream, playout->cursor, AUDIO_S16SYS, n, volume);
    stream += n;
    length -= static_cast<int>(n);
    playout->cursor += n;
    playout->bytes_left -= n;
  }
}

// Decodes the next queued packet into converted sound and moves the master
// clock to it. False (the rest of the device buffer, `silentSamples`, stays
// silent) when there is nothing to play; an empty queue still advances the
// clock over that silence so that the picture keeps moving.
bool AudioOutput::DecodeNextPacket(Playout& playout, int silentSamples) {
  const AVRational sampleBase = {1, wanted_spec_.freq};
  av::Packet packet(av_packet_alloc());
  if (!packet || !queue_.TryGet(packet.get())) {
    clock_.Advance(av_rescale_q(silentSamples, sampleBase, clock_.time_base()));
    return false;
  }
  // One frame per packet; further frames of the same packet are not played.
  AVFrame* frame = playout.frame.get();
  AVCodecContext* decoder = playout.decoder.get();
  const bool decoded = avcodec_send_packet(decoder, packet.get()) >= 0 && avcodec_receive_frame(decoder, frame) >= 0;
  const int64_t pts = packet->pts, duration = packet->duration;
  if (!decoded) {
    // A damaged packet plays as silence, and the clock passes over it, so
    // that damaged sound never holds the picture up.
    if (pts != kNoTimestamp) clock_.Set(pts + std::max<int64_t>(duration, 0));
    return false;
  }
  uint8_t* out[] = {playout.buffer};
  const int samples = swr_convert(playout.resampler, out, kAudioBufferSamples,
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  const int frameSamples = frame->nb_samples;
  while (avcodec_receive_frame(decoder, frame) >= 0) av_frame_unref(frame);
  if (samples <= 0) return false;
  // A packet without a timestamp continues the clock from the last one.
  if (pts != kNoTimestamp) {
    clock_.Set(pts);
  } else {
    clock_.Advance(av_rescale_q(frameSamples, sampleBase, clock_.time_base()));
  }
  playout.bytes_left = static_cast<uint32_t>(samples * kBytesPerFrame);
  playout.cursor = playout.buffer;
  return true;
}

}  // namespace domeview
