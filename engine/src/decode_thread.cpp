// The decode thread turns video packets into pictures in the frame ring;
// the clock thread keeps the master clock for media without sound.

#include <chrono>
#include <cstdio>

#include "iss_domeview_impl.h"
#include "media_input.h"
#include "packet_queue.h"
#include "thread_name.h"

namespace domeview {
namespace {

constexpr int kClockStepMs = 5;  // the clock thread's resolution
constexpr auto kClockStep = std::chrono::milliseconds(kClockStepMs);

enum StoreResult { kStored, kDropped, kQuit, kStoreFailed };

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void ISS_DomeviewImpl::DecodeThreadMain() {
  NameThisThread("decode");
  SetStartState(&ThreadStarts::decode, kStarted);
  AVPacket* packet = av_packet_alloc();
  const int code = packet ? DecodeLoop(packet) : kIssFailed;
  av_packet_free(&packet);
  if (code != kIssOk) SetStartState(&ThreadStarts::decode, kStartFailed);
  EndOfThread(&PlaybackFlags::decode_running);
}

int ISS_DomeviewImpl::DecodeLoop(AVPacket* packet) {
  video_state& vs = *state;
  for (;;) {
    bool drain = false;
    uint32_t serial;
    {
      auto flags = vs.flags.Lock();
      flags.Wait(vs.flags_changed, [](const PlaybackFlags& f) { return f.quit || !f.pause; });
      if (flags->quit) return kIssOk;
      drain = flags->input_ended && !flags->video_drained;
      serial = vs.media_serial.load();
    }
    int code = kIssOk;
    // Waits for a packet unless the decoder is to be drained; the reader
    // wakes the wait when the input ends.
    if (vs.video_queue.Get(packet, &serial, !drain)) {
      code = DecodePacket(packet, serial);
      av_packet_unref(packet);
    } else if (drain) {
      code = DrainDecoder(serial);
    }
    if (code == kQuit) return kIssOk;
    if (code == kStoreFailed) return kIssFailed;
  }
}

// Sends one packet and stores every picture that comes out. Returns a
// StoreResult: kStored also covers "nothing came out".
int ISS_DomeviewImpl::DecodePacket(AVPacket* packet, uint32_t serial) {
  video_state& vs = *state;
  auto video = vs.video.Lock();
  if (serial != vs.media_serial.load()) return kDropped;  // read before a Seek or refill moved the input
  if (avcodec_send_packet(video->decoder.get(), packet) < 0) {
    diagnostics.Print("caution: decode video error;\n");
    return kStored;
  }
  AVFrame* picture = video->picture.get();
  for (;;) {
    const int received = avcodec_receive_frame(video->decoder.get(), picture);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return kStored;
    if (received < 0) {
      diagnostics.Print("caution: decode video error;\n");
      return kStored;
    }
    const int stored = StorePicture(*video, picture, PictureTimestamp(picture, packet->pts), serial);
    av_frame_unref(picture);
    if (stored != kStored) return stored;
  }
}

// At the end of the input: the pictures the decoder still holds come out
// too, so that the last second of a recording is shown.
int ISS_DomeviewImpl::DrainDecoder(uint32_t serial) {
  video_state& vs = *state;
  auto video = vs.video.Lock();
  if (serial != vs.media_serial.load()) return kDropped;
  avcodec_send_packet(video->decoder.get(), nullptr);
  AVFrame* picture = video->picture.get();
  while (avcodec_receive_frame(video->decoder.get(), picture) >= 0) {
    const int stored = StorePicture(*video, picture, PictureTimestamp(picture, kNoTimestamp), serial);
    av_frame_unref(picture);
    if (stored != kStored) return stored;
  }
  auto flags = vs.flags.Lock();
  if (serial == vs.media_serial.load()) {
    flags->video_drained = true;
    vs.ring.pictures_ready = true;  // a media shorter than the sound's head start
  }
  return kStored;
}

// Waits for a free slot and converts the picture into it. While paused a
// picture is kept, not dropped, until frame stepping asks for it or
// playback resumes; a Seek or refill meanwhile makes it stale.
int ISS_DomeviewImpl::StorePicture(VideoDecoding& video, AVFrame* picture, int64_t pts, uint32_t serial) {
  video_state& vs = *state;
  int slot;
  {
    auto ring = vs.ring.Lock();
    ring->decoder_holding = true;  // seen by stepping only while this waits
    ring.Wait(vs.ring.changed(), [&](const FrameRing::Slots& slots) {
      return slots.quitting || serial != vs.media_serial.load() || slots.HasRoom();
    });
    ring->decoder_holding = false;
    if (ring->quitting) return kQuit;
    if (serial != vs.media_serial.load()) return kDropped;
    if (ring->paused) --ring->store_allowance;
    slot = ring->write_index;
  }
  // Outside the ring lock, so that the render thread is never held up by a
  // conversion; the slot is neither filled nor pinned, and other writers
  // need the decoder lock that this thread holds.
  if (!video.ConvertInto(vs.ring, slot, picture, diagnostics)) return kStored;
  return CommitSlot(slot, pts, true) ? kStored : kStoreFailed;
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
