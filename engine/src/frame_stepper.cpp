#include "frame_stepper.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "media_input.h"
#include "packet_queue.h"

namespace domeview {
namespace {

constexpr int64_t kRefillBackMs = 600;  // a refill starts this far before the picture it must reach
constexpr int kMaxPacketsPerPicture = 1000;  // gives up on an input that yields no picture

// A picture and a packet to decode it from, for the stepping code's own decoding.
struct DecodeWork {
  av::Frame frame{av_frame_alloc()};
  av::Packet packet{av_packet_alloc()};
  bool ok() const { return frame && packet; }
};

}  // namespace

// Carries out a pending step request (showing a picture redraws).
void FrameStepper::HandleRequest() {
  int request;
  bool first;
  {
    // Taken, not just read: a request made while this one runs is kept.
    auto view = state_.view.Lock();
    request = std::exchange(view->step_request, kNoStep);
    if (request == kNoStep) return;
    first = !view->stepping;
  }
  // Steps are for a paused picture only. The flag is read after the
  // request: a host pauses before it steps (a paused seek resumes, pauses
  // again and steps onto the new place), and a pause read at the start of
  // this pass may be older than the step; the step was then dropped and
  // the picture stayed on the old place for good.
  if (!state_.flags.Lock()->pause) return;
  if (first) cursor_ = ShownSlot();
  const bool done = request == kStepForward ? StepForward() : StepBack(first);
  auto view = state_.view.Lock();
  if (!done) {  // waiting for a picture: tried again next pass unless superseded
    if (view->step_request == kNoStep) view->step_request = request;
    return;
  }
  view->stepping = true;
}

int FrameStepper::ShownSlot() {
  return state_.ring.Lock()->shown;
}

// False while the next picture is not at hand yet.
bool FrameStepper::StepForward() {
  FrameRing& ring = state_.ring;
  int slot = -1;
  {
    auto slots = ring.Lock();
    const bool onScreen = slots->IsHeld(cursor_);
    const int next = onScreen ? SlotAfter(cursor_) : slots->read_index;
    if (slots->count > 0 && next == slots->read_index) {  // a picture waiting to be shown
      slot = slots->Take();
    } else if (onScreen && next != slots->write_index) {  // back in the history
      slot = next;
    } else if (slots->decoder_holding) {  // the decode thread has the next picture: let it store it
      slots->store_allowance = 1;
      ring.changed().notify_all();
      return false;
    }
    if (slot >= 0) slots->pinned = slot;
  }
  if (slot < 0) {
    bool wait = false;
    slot = DecodeStepPicture(&wait);
    if (wait) return false;
    if (slot < 0) return true;  // the input has nothing more
  }
  ShowStepSlot(slot);
  return true;
}

bool FrameStepper::StepBack(bool first) {
  // The first step back of a pause re-reads from before the pause point.
  if (first) Refill();
  int slot = OlderSlot();
  if (slot < 0 && !first && Refill()) slot = OlderSlot();
  if (slot >= 0) ShowStepSlot(slot);
  return true;
}

// The slot before the cursor when the ring still holds it (pinned), else -1.
int FrameStepper::OlderSlot() {
  auto slots = state_.ring.Lock();
  if (!slots->IsHeld(cursor_) || slots->Age(cursor_) >= slots->held) return -1;
  slots->pinned = SlotBefore(cursor_);
  return slots->pinned;
}

void FrameStepper::ShowStepSlot(int slot) {
  clock_.Set(state_.ring.picture(slot)->pts);
  cursor_ = slot;
  pacer_.Show(slot);
}

// Decodes the picture after the newest one into the ring. Both media locks
// are only tried: the decode thread may be busy with its last packet (then
// it will hold a picture, which stepping asks it to store instead).
int FrameStepper::DecodeStepPicture(bool* wait) {
  video_state& vs = state_;
  auto input = reader_.TryHold();
  auto video = decoder_.TryHold();
  {
    auto slots = vs.ring.Lock();
    if (!input.owns_lock() || !video.owns_lock() || slots->decoder_holding || slots->count > 0) {
      if (slots->decoder_holding) {
        slots->store_allowance = 1;
        vs.ring.changed().notify_all();
      }
      *wait = true;
      return -1;
    }
  }
  DecodeWork work;
  int64_t pts = 0;
  if (!work.ok() || !DecodeNextPicture(input, *video, work.frame.get(), work.packet.get(), true, &pts, wait)) return -1;
  return StoreHistoryPicture(*video, work.frame.get(), pts);
}

// Stores a picture after the newest one as already shown (stepping and the
// refill show it themselves), with the held video decoding. Returns the
// slot, pinned.
int FrameStepper::StoreHistoryPicture(VideoDecoding& video, const AVFrame* picture, int64_t pts) {
  const int slot = state_.ring.Lock()->write_index;
  if (video.Store(state_.ring, slot, picture, pts, false, diagnostics_) != VideoDecoding::Stored::kYes) return -1;
  state_.ring.Lock()->pinned = slot;
  return slot;
}

// The next picture of the video decoder, fed from the video queue and then
// straight from the held input. `wait` is set when the read thread still
// holds the next video packet (unless `fromReaderToo` is false: after a
// refill that packet is stale).
bool FrameStepper::DecodeNextPicture(Reader::Held& input, VideoDecoding& video, AVFrame* frame,
                                         AVPacket* packet, bool fromReaderToo, int64_t* pts,
                                         bool* wait) {
  int64_t packetPts = kNoTimestamp;
  for (int fed = 0; fed < kMaxPacketsPerPicture; ++fed) {
    const int received = avcodec_receive_frame(video.decoder.get(), frame);
    if (received == 0) {
      *pts = PictureTimestamp(frame, packetPts);
      return true;
    }
    if (received == AVERROR_EOF) return false;
    if (received != AVERROR(EAGAIN)) diagnostics_.Print("caution: decode video error;\n");
    if (!NextVideoPacket(input, packet, fromReaderToo, wait)) {
      if (*wait) return false;
      avcodec_send_packet(video.decoder.get(), nullptr);  // end of the input: drain the decoder
      continue;
    }
    packetPts = packet->pts;
    if (avcodec_send_packet(video.decoder.get(), packet) < 0) diagnostics_.Print("caution: decode video error;\n");
    av_packet_unref(packet);
  }
  return false;
}

bool FrameStepper::NextVideoPacket(Reader::Held& input, AVPacket* packet, bool fromReaderToo, bool* wait) {
  if (state_.video_queue.TryGet(packet)) return true;
  if (fromReaderToo && reader_.HoldingVideo()) return *wait = true, false;
  return reader_.ReadVideoPacket(input, packet, wait);
}

// Re-reads the input from 600 ms before the picture on screen (and never
// later than 600 ms before the pause point) up to that picture, keeping the
// newest 30 pictures as history; the cursor ends on that picture. False
// when nothing was re-read (the pause point had reached 0 already).
bool FrameStepper::Refill() {
  video_state& vs = state_;
  int64_t noted;
  {
    auto slots = vs.ring.Lock();
    const bool onScreen = slots->IsHeld(cursor_) && vs.ring.picture(cursor_)->pts != kNoTimestamp;
    noted = onScreen ? vs.ring.picture(cursor_)->pts : 0;
  }
  if (noted == 0) noted = clock_.Read();
  if (paused_at_ == 0) return false;
  paused_at_ = std::max<int64_t>(0, std::min<int64_t>(paused_at_, clock_.ToMs(noted)) - kRefillBackMs);
  ++vs.media_serial;  // what the read and decode threads hold is stale now
  vs.ring.WakeWriter();  // a decoder waiting for room lets its stale picture go
  auto input = reader_.Hold();
  auto video = decoder_.Hold();
  // The audio device is paused, so the sound is flushed too, and playback
  // resumes with sound from where the refill stopped reading.
  reposition_(input, *video, paused_at_);
  DecodeWork work;
  int64_t pts = 0;
  bool wait = false;
  int last = -1;
  while (work.ok() && DecodeNextPicture(input, *video, work.frame.get(), work.packet.get(), false, &pts, &wait)) {
    const int slot = StoreHistoryPicture(*video, work.frame.get(), pts);
    av_frame_unref(work.frame.get());
    if (slot < 0) break;
    last = slot;
    if (pts >= noted) break;
  }
  {
    auto slots = vs.ring.Lock();
    slots->pinned = -1;
  }
  vs.ring.changed().notify_all();
  cursor_ = last;
  return true;
}

}  // namespace domeview
