#pragma once
// Bounded FIFO of demultiplexed packets between the read thread and its
// consumers (the decode thread for video, the audio callback for sound).
//
// Each packet carries the media serial it was read under. Flush, which
// every move of the input makes, sets the queue's serial: a packet read
// before the move is refused rather than played in the new place, and a
// reader waiting for room with such a packet is let go. Abort wakes every
// waiter for good, until Start.

extern "C" {
#include <libavcodec/packet.h>
}

#include <condition_variable>
#include <cstdint>
#include <deque>

#include "avhandles/av_handles.h"
#include "guarded.h"

namespace domeview {

constexpr int kMaxQueuedPackets = 50;  // per packet queue; the reader waits above it

class PacketQueue {
 public:
  enum class PutResult { kQueued, kStale, kAborted, kNoMemory };

  explicit PacketQueue(int capacity = kMaxQueuedPackets) : capacity_(capacity) {}

  // Waits for room, then takes over `packet`'s reference (leaving it blank).
  // kStale: read under another serial than the queue's (the packet is the
  // caller's, to drop). kNoMemory: the packet stays the caller's.
  PutResult Put(AVPacket* packet, uint32_t serial);
  // Moves the first packet into `out` (which must be blank) with its serial.
  // With `wait`, waits for one unless the queue is aborted or woken. False
  // when there is none.
  bool Get(AVPacket* out, uint32_t* serial, bool wait);
  bool TryGet(AVPacket* out) {
    uint32_t serial;
    return Get(out, &serial, false);
  }
  // Releases every packet; from now on packets of `serial` are current.
  void Flush(uint32_t serial);
  // Releases every packet and keeps the serial.
  void Flush();
  // A consumer waiting in Get returns (without a packet), so that it can
  // look at the playback state again.
  void Wake();
  // Every waiter returns and Put and Get fail, until Start.
  void Abort();
  void Start();
  int Count();

 private:
  struct Entry {
    av::Packet packet;
    uint32_t serial;
  };
  struct Contents {
    std::deque<Entry> entries;
    uint32_t serial = 0;
    bool aborted = false;
    uint64_t wakes = 0;
  };
  const int capacity_;
  Guarded<Contents> contents_;
  std::condition_variable changed_;
};

}  // namespace domeview
