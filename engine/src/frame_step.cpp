// Single-frame stepping while paused. The ring keeps the pictures already
// shown until the decoder overwrites them, so stepping walks back through
// that history and forward through the pictures still waiting; past the
// newest picture it decodes one more, and before the oldest it re-reads the
// input from a little earlier (the refill). All of it runs on the render
// thread, between two passes of its frame loop.

#include <algorithm>
#include <utility>
#include <cstdio>

#include "iss_domeview_impl.h"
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

int ISS_DomeviewImpl::StepFrame(bool forward) {
  if (!playing) return kIssOk;
  state->view.Lock()->step_request = forward ? kStepForward : kStepBack;
  return kIssOk;
}

// Carries out a pending step request (showing a picture redraws).
void ISS_DomeviewImpl::HandleStepRequest(bool paused) {
  int request;
  bool first;
  {
    // Taken, not just read: a request made while this one runs is kept.
    auto view = state->view.Lock();
    request = std::exchange(view->step_request, kNoStep);
    if (request == kNoStep || !paused) return;  // steps are for a paused picture only
    first = !view->stepping;
  }
  if (first) step_cursor = ShownSlot();
  const bool done = request == kStepForward ? StepForward() : StepBack(first);
  auto view = state->view.Lock();
  if (!done) {  // waiting for a picture: tried again next pass unless superseded
    if (view->step_request == kNoStep) view->step_request = request;
    return;
  }
  view->stepping = true;
}

int ISS_DomeviewImpl::ShownSlot() {
  return state->ring.Lock()->shown;
}

// False while the next picture is not at hand yet.
bool ISS_DomeviewImpl::StepForward() {
  FrameRing& ring = state->ring;
  int slot = -1;
  {
    auto slots = ring.Lock();
    const bool onScreen = slots->IsHeld(step_cursor);
    const int next = onScreen ? SlotAfter(step_cursor) : slots->read_index;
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

bool ISS_DomeviewImpl::StepBack(bool first) {
  // The first step back of a pause re-reads from before the pause point.
  if (first) Refill();
  int slot = OlderSlot();
  if (slot < 0 && !first && Refill()) slot = OlderSlot();
  if (slot >= 0) ShowStepSlot(slot);
  return true;
}

// The slot before the cursor when the ring still holds it (pinned), else -1.
int ISS_DomeviewImpl::OlderSlot() {
  auto slots = state->ring.Lock();
  if (!slots->IsHeld(step_cursor) || slots->Age(step_cursor) >= slots->held) return -1;
  slots->pinned = SlotBefore(step_cursor);
  return slots->pinned;
}

void ISS_DomeviewImpl::ShowStepSlot(int slot) {
  clock_.Set(state->ring.picture(slot)->pts);
  step_cursor = slot;
  pacer_.Show(slot);
}

// Decodes the picture after the newest one into the ring. Both media locks
// are only tried: the decode thread may be busy with its last packet (then
// it will hold a picture, which stepping asks it to store instead).
int ISS_DomeviewImpl::DecodeStepPicture(bool* wait) {
  video_state& vs = *state;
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
int ISS_DomeviewImpl::StoreHistoryPicture(VideoDecoding& video, const AVFrame* picture, int64_t pts) {
  const int slot = state->ring.Lock()->write_index;
  if (video.Store(state->ring, slot, picture, pts, false, diagnostics) != VideoDecoding::Stored::kYes) return -1;
  state->ring.Lock()->pinned = slot;
  return slot;
}

// The next picture of the video decoder, fed from the video queue and then
// straight from the held input. `wait` is set when the read thread still
// holds the next video packet (unless `fromReaderToo` is false: after a
// refill that packet is stale).
bool ISS_DomeviewImpl::DecodeNextPicture(Reader::Held& input, VideoDecoding& video, AVFrame* frame,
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
    if (received != AVERROR(EAGAIN)) diagnostics.Print("caution: decode video error;\n");
    if (!NextVideoPacket(input, packet, fromReaderToo, wait)) {
      if (*wait) return false;
      avcodec_send_packet(video.decoder.get(), nullptr);  // end of the input: drain the decoder
      continue;
    }
    packetPts = packet->pts;
    if (avcodec_send_packet(video.decoder.get(), packet) < 0) diagnostics.Print("caution: decode video error;\n");
    av_packet_unref(packet);
  }
  return false;
}

bool ISS_DomeviewImpl::NextVideoPacket(Reader::Held& input, AVPacket* packet, bool fromReaderToo, bool* wait) {
  if (state->video_queue.TryGet(packet)) return true;
  if (fromReaderToo && reader_.HoldingVideo()) return *wait = true, false;
  return reader_.ReadVideoPacket(input, packet, wait);
}

// Re-reads the input from 600 ms before the picture on screen (and never
// later than 600 ms before the pause point) up to that picture, keeping the
// newest 30 pictures as history; the cursor ends on that picture. False
// when nothing was re-read (the pause point had reached 0 already).
bool ISS_DomeviewImpl::Refill() {
  video_state& vs = *state;
  int64_t noted;
  {
    auto slots = vs.ring.Lock();
    const bool onScreen = slots->IsHeld(step_cursor) && vs.ring.picture(step_cursor)->pts != kNoTimestamp;
    noted = onScreen ? vs.ring.picture(step_cursor)->pts : 0;
  }
  if (noted == 0) noted = clock_.Read();
  if (paused_position == 0) return false;
  paused_position = std::max<int64_t>(0, std::min<int64_t>(paused_position, clock_.ToMs(noted)) - kRefillBackMs);
  ++vs.media_serial;  // what the read and decode threads hold is stale now
  vs.ring.WakeWriter();  // a decoder waiting for room lets its stale picture go
  auto input = reader_.Hold();
  auto video = decoder_.Hold();
  // The audio device is paused, so the sound is flushed too, and playback
  // resumes with sound from where the refill stopped reading.
  Reposition(input, *video, paused_position);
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
  step_cursor = last;
  return true;
}

}  // namespace domeview
