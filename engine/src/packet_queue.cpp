/*
 * Implements the bounded, serial-tagged queue. Each operation locks the guarded contents and
 * signals the single condition variable `changed_`. Put waits on it for room or a serial change,
 * and Get waits for a packet, a wake or an abort.
 */
#include "packet_queue.h"

#include <new>

namespace domeview {

PacketQueue::PutResult PacketQueue::Put(AVPacket* packet, uint32_t serial) {
  // The node is allocated before the lock is taken. On failure nothing of `packet` has been
  // touched.
  av::Packet node(av_packet_alloc());
  if (!node) return PutResult::kNoMemory;
  auto contents = contents_.Lock();
  // A Put whose serial stops being current stops waiting for room: with 50 entries queued under
  // serial 6, a Flush(7) lets it return kStale.
  contents.Wait(changed_, [&](const Contents& c) {
    return c.aborted || c.serial != serial || static_cast<int>(c.entries.size()) < capacity_;
  });
  if (contents->aborted) return PutResult::kAborted;
  if (contents->serial != serial) return PutResult::kStale;
  try {
    contents->entries.push_back({std::move(node), serial});
  } catch (const std::bad_alloc&) {
    return PutResult::kNoMemory;
  }
  // The reference moves only after push_back succeeded, so on kNoMemory `packet` still holds it.
  av_packet_move_ref(contents->entries.back().packet.get(), packet);
  changed_.notify_all();
  return PutResult::kQueued;
}

bool PacketQueue::Get(AVPacket* out, uint32_t* serial, bool wait) {
  auto contents = contents_.Lock();
  if (wait) {
    // Only a Wake made after this snapshot ends the wait; earlier ones are already counted.
    const uint64_t wakes = contents->wakes;
    contents.Wait(changed_, [&](const Contents& c) { return c.aborted || c.wakes != wakes || !c.entries.empty(); });
  }
  if (contents->aborted || contents->entries.empty()) return false;
  Entry& first = contents->entries.front();
  av_packet_move_ref(out, first.packet.get());
  *serial = first.serial;
  contents->entries.pop_front();
  changed_.notify_all();  // room for a waiting reader
  return true;
}

void PacketQueue::Flush(uint32_t serial) {
  auto contents = contents_.Lock();
  contents->entries.clear();
  contents->serial = serial;
  changed_.notify_all();
}

void PacketQueue::Flush() {
  auto contents = contents_.Lock();
  contents->entries.clear();
  changed_.notify_all();
}

void PacketQueue::Wake() {
  auto contents = contents_.Lock();
  ++contents->wakes;
  changed_.notify_all();
}

void PacketQueue::Abort() {
  auto contents = contents_.Lock();
  contents->aborted = true;
  changed_.notify_all();
}

void PacketQueue::Start() {
  auto contents = contents_.Lock();
  contents->aborted = false;
}

int PacketQueue::Count() { return static_cast<int>(contents_.Lock()->entries.size()); }

}  // namespace domeview
