#include "video_decoder.h"

#include "domeview/iss_domeview.h"
#include "media_input.h"
#include "packet_queue.h"

namespace domeview {

int VideoDecoder::Run() {
  av::Packet packet(av_packet_alloc());
  if (!packet) return kIssFailed;
  for (;;) {
    bool drain = false;
    uint32_t serial;
    {
      auto flags = state_.flags.Lock();
      flags.Wait(state_.flags_changed, [](const PlaybackFlags& f) { return f.quit || !f.pause; });
      if (flags->quit) return kIssOk;
      drain = flags->input_ended && !flags->video_drained;
      serial = state_.media_serial.load();
    }
    int result = kStored;
    // Waits for a packet unless the decoder is to be drained; the reader
    // wakes the wait when the input ends.
    if (state_.video_queue.Get(packet.get(), &serial, !drain)) {
      result = DecodePacket(packet.get(), serial);
      av_packet_unref(packet.get());
    } else if (drain) {
      result = Drain(serial);
    }
    if (result == kQuit) return kIssOk;
    if (result == kStoreFailed) return kIssFailed;
  }
}

// Sends one packet and stores every picture that comes out. kStored also
// covers "nothing came out".
int VideoDecoder::DecodePacket(AVPacket* packet, uint32_t serial) {
  auto video = decoding_.Lock();
  if (serial != state_.media_serial.load()) return kDropped;  // read before a Seek or refill moved the input
  if (avcodec_send_packet(video->decoder.get(), packet) < 0) {
    diagnostics_.Print("caution: decode video error;\n");
    return kStored;
  }
  AVFrame* picture = video->picture.get();
  for (;;) {
    const int received = avcodec_receive_frame(video->decoder.get(), picture);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return kStored;
    if (received < 0) {
      diagnostics_.Print("caution: decode video error;\n");
      return kStored;
    }
    const int stored = StorePicture(*video, picture, PictureTimestamp(picture, packet->pts), serial);
    av_frame_unref(picture);
    if (stored != kStored) return stored;
  }
}

// At the end of the input: the pictures the decoder still holds come out
// too, so that the last second of a recording is shown.
int VideoDecoder::Drain(uint32_t serial) {
  auto video = decoding_.Lock();
  if (serial != state_.media_serial.load()) return kDropped;
  avcodec_send_packet(video->decoder.get(), nullptr);
  AVFrame* picture = video->picture.get();
  while (avcodec_receive_frame(video->decoder.get(), picture) >= 0) {
    const int stored = StorePicture(*video, picture, PictureTimestamp(picture, kNoTimestamp), serial);
    av_frame_unref(picture);
    if (stored != kStored) return stored;
  }
  auto flags = state_.flags.Lock();
  if (serial == state_.media_serial.load()) {
    flags->video_drained = true;
    state_.ring.pictures_ready = true;  // a media shorter than the sound's head start
  }
  return kStored;
}

// Waits for a free slot and converts the picture into it. While paused a
// picture is kept, not dropped, until frame stepping asks for it or
// playback resumes; a Seek or refill meanwhile makes it stale.
int VideoDecoder::StorePicture(VideoDecoding& video, AVFrame* picture, int64_t pts, uint32_t serial) {
  FrameRing& ring = state_.ring;
  int slot;
  {
    auto slots = ring.Lock();
    slots->decoder_holding = true;  // seen by stepping only while this waits
    slots.Wait(ring.changed(), [&](const FrameRing::Slots& s) {
      return s.quitting || serial != state_.media_serial.load() || s.HasRoom();
    });
    slots->decoder_holding = false;
    if (slots->quitting) return kQuit;
    if (serial != state_.media_serial.load()) return kDropped;
    if (slots->paused) --slots->store_allowance;
    slot = slots->write_index;
  }
  // Outside the ring lock, so that the render thread is never held up by a
  // conversion; the slot is neither filled nor pinned, and other writers
  // need the decoding lock that this thread holds.
  const VideoDecoding::Stored stored = video.Store(ring, slot, picture, pts, true, diagnostics_);
  return stored == VideoDecoding::Stored::kNoMemory ? kStoreFailed : kStored;
}

}  // namespace domeview
