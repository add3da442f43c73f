// The read thread: pulls packets from the input and files them into the
// video and audio packet queues, at most 50 each.

#include <chrono>
#include <cstdio>

#include "iss_domeview_impl.h"
#include "packet_queue.h"
#include "thread_name.h"

namespace domeview {
namespace {

constexpr auto kRetryWait = std::chrono::milliseconds(10);  // the input asked to be read again later

}  // namespace

void ISS_DomeviewImpl::ReadThreadMain() {
  NameThisThread("read");
  SetStartState(&ThreadStarts::read, kStarted);
  video_state& vs = *state;
  av::Packet packet(av_packet_alloc());
  while (packet && WaitUntilReaderMayRead()) {
    uint32_t serial;
    int result;
    {
      // The serial is read with the packet, under the lock that every move
      // of the input holds: a packet is tagged with the place it came from.
      auto input = vs.input.Lock();
      serial = vs.media_serial.load();
      result = av_read_frame(input->get(), packet.get());
    }
    if (result == AVERROR(EAGAIN)) {
      auto flags = vs.flags.Lock();
      flags.WaitFor(vs.flags_changed, kRetryWait, [](const PlaybackFlags& f) { return f.quit; });
      continue;
    }
    if (result < 0) {
      // End of the input, or a read error of a network stream, which ends
      // playback the same way once the queued video has been shown. A Seek
      // meanwhile has moved the input, so the end no longer holds.
      {
        auto flags = vs.flags.Lock();
        if (serial == vs.media_serial.load()) flags->input_ended = true;
      }
      vs.video_queue.Wake();  // the decode thread drains its decoder now
      continue;
    }
    const bool keepGoing = QueuePacket(packet.get(), serial);
    av_packet_unref(packet.get());
    if (!keepGoing) break;
  }
  EndOfThread(&PlaybackFlags::read_running);
}

// Until playback goes on: not while paused, nor at the end of the input
// (a Seek may move it back). False when the thread must end.
bool ISS_DomeviewImpl::WaitUntilReaderMayRead() {
  video_state& vs = *state;
  auto flags = vs.flags.Lock();
  flags.Wait(vs.flags_changed, [](const PlaybackFlags& f) { return f.quit || (!f.pause && !f.input_ended); });
  return !flags->quit;
}

// Puts the packet into its queue once the queue has room. While paused the
// packet is kept (dropping a video packet would break decoding up to the
// next key frame); a move of the input meanwhile makes it stale, and the
// queue refuses it. False when the thread must end.
bool ISS_DomeviewImpl::QueuePacket(AVPacket* packet, uint32_t serial) {
  video_state& vs = *state;
  PacketQueue::PutResult result = PacketQueue::PutResult::kStale;
  if (packet->stream_index == vs.audio_stream_index) {
    result = vs.audio_queue.Put(packet, serial);
  } else if (packet->stream_index == vs.video_stream_index) {
    // Video timestamps enter their queue in the clock time base.
    av_packet_rescale_ts(packet, vs.video_stream->time_base, clock_.time_base());
    vs.reader_holding_video = 1;
    result = vs.video_queue.Put(packet, serial);
    vs.reader_holding_video = 0;
  }
  if (result == PacketQueue::PutResult::kNoMemory) {
    diagnostics.Set("error: on malloc a packet list to push to the packet queue;\n");
  }
  return result != PacketQueue::PutResult::kAborted;
}

}  // namespace domeview
