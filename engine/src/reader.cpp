#include "reader.h"

#include <chrono>

#include "packet_queue.h"

namespace domeview {
namespace {

constexpr auto kRetryWait = std::chrono::milliseconds(10);  // the input asked to be read again later

}  // namespace

void Reader::Run() {
  av::Packet packet(av_packet_alloc());
  while (packet && WaitUntilMayRead()) {
    uint32_t serial;
    int result;
    {
      // The serial is read with the packet, under the lock that every move
      // of the input holds: a packet is tagged with the place it came from.
      auto input = input_.Lock();
      serial = state_.media_serial.load();
      watch_.Restart();
      result = av_read_frame(input->get(), packet.get());
    }
    if (result == AVERROR(EAGAIN)) {
      auto flags = state_.flags.Lock();
      flags.WaitFor(state_.flags_changed, kRetryWait, [](const PlaybackFlags& f) { return f.quit; });
      continue;
    }
    if (result < 0) {
      // End of the input, or a read error of a network stream, which ends
      // playback the same way once the queued video has been shown. A Seek
      // meanwhile has moved the input, so the end no longer holds.
      if (watch_.TimedOut()) {
        diagnostics_.SetAndPrint("error: no data from the network source for %lld s; playback ends;\n",
                                 static_cast<long long>(av::kNetworkSilenceLimit.count()));
      }
      {
        auto flags = state_.flags.Lock();
        if (serial == state_.media_serial.load()) flags->input_ended = true;
      }
      state_.video_queue.Wake();  // the decode thread drains its decoder now
      continue;
    }
    const bool keepGoing = QueuePacket(packet.get(), serial);
    av_packet_unref(packet.get());
    if (!keepGoing) break;
  }
}

// Until playback goes on: not while paused, nor at the end of the input.
// False when the thread must end.
bool Reader::WaitUntilMayRead() {
  auto flags = state_.flags.Lock();
  flags.Wait(state_.flags_changed, [](const PlaybackFlags& f) { return f.quit || (!f.pause && !f.input_ended); });
  return !flags->quit;
}

// Puts the packet into its queue once the queue has room. While paused the
// packet is kept (dropping a video packet would break decoding up to the
// next key frame); a move of the input meanwhile makes it stale, and the
// queue refuses it. False when the thread must end.
bool Reader::QueuePacket(AVPacket* packet, uint32_t serial) {
  PacketQueue::PutResult result = PacketQueue::PutResult::kStale;
  if (packet->stream_index == state_.audio_stream_index) {
    result = state_.audio_queue.Put(packet, serial);
  } else if (packet->stream_index == state_.video_stream_index) {
    // Video timestamps enter their queue in the clock time base.
    av_packet_rescale_ts(packet, state_.video_stream->time_base, clock_.time_base());
    holding_video_ = true;
    result = state_.video_queue.Put(packet, serial);
    holding_video_ = false;
  }
  if (result == PacketQueue::PutResult::kNoMemory) {
    diagnostics_.Set("error: on malloc a packet list to push to the packet queue;\n");
  }
  return result != PacketQueue::PutResult::kAborted;
}

void Reader::MoveTo(Held& input, int64_t timestamp) {
  watch_.Restart();
  av_seek_frame(input->get(), state_.video_stream_index, timestamp, AVSEEK_FLAG_BACKWARD);
}

bool Reader::ReadVideoPacket(Held& input, AVPacket* packet, bool* wait) {
  for (;;) {
    watch_.Restart();
    const int result = av_read_frame(input->get(), packet);
    if (result == AVERROR(EAGAIN)) return *wait = true, false;
    if (result < 0) return false;
    if (packet->stream_index == state_.video_stream_index) {
      av_packet_rescale_ts(packet, state_.video_stream->time_base, clock_.time_base());
      return true;
    }
    av_packet_unref(packet);  // sound read here is not played
  }
}

}  // namespace domeview
