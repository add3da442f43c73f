#pragma once
// The frame ring between the decode thread and the render thread: 30
// YUV420P pictures, which of them wait to be shown, the history that frame
// stepping walks back through, and the pts list of the waiting pictures'
// presentation times.
//
// The bookkeeping (Slots) is reachable only under the ring's lock. The
// pictures themselves are written and read outside it, so that a conversion
// or an upload never holds up the other thread; the bookkeeping keeps them
// apart: a writer takes the slot at the write index, which is neither
// filled nor pinned, and a reader pins the slot it reads.

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <set>

#include "guarded.h"

namespace domeview {

constexpr int kRingSize = 30;  // pictures between decoding and display
// The sound (and with it the clock) starts once the decoder is this many
// pictures ahead, so that its slow first second does not leave the picture
// behind the sound.
constexpr int kPicturesBeforeSound = 8;

constexpr int SlotAfter(int slot) { return (slot + 1) % kRingSize; }
constexpr int SlotBefore(int slot) { return (slot + kRingSize - 1) % kRingSize; }

// The presentation times of the pictures waiting in the ring, ascending.
// The render thread times the picture it takes next by the smallest one, so
// pictures get ascending times in the order they are shown.
class PtsList {
 public:
  // False when there is no memory for it.
  bool Push(int64_t value);
  // The smallest value; false when the list is empty.
  bool Peek(int64_t* value) const;
  // The value after the smallest; false when the list holds fewer than two.
  bool PeekSecond(int64_t* value) const;
  // Removes and returns the smallest value; 0 when the list is empty.
  int64_t Pop();
  void Clear() { values_.clear(); }
  int Count() const { return static_cast<int>(values_.size()); }

 private:
  std::multiset<int64_t> values_;
};

class FrameRing {
 public:
  struct Slots {
    int count = 0;        // pictures written and not yet taken, 0..30
    int write_index = 0;  // next slot the decoder fills
    int read_index = 0;   // next slot the render thread takes
    bool filled[kRingSize] = {};
    // Slots written since the ring was last emptied, at most 30: the
    // history that frame stepping walks back through. The oldest held
    // picture is at (write_index - held) mod 30.
    int held = 0;
    // A slot whose picture is being read outside the lock (upload,
    // stepping); the decoder does not write into it. -1 when none.
    int pinned = -1;
    int shown = -1;  // slot of the picture on screen, -1 none (or emptied since)
    // The decode thread has a decoded picture that it could not store yet
    // (ring full, or paused). While paused it stores only what frame
    // stepping grants through `store_allowance`, so stepping never
    // reorders pictures.
    bool decoder_holding = false;
    int store_allowance = 0;
    bool paused = false;    // set by Pause, cleared by Resume, Seek and Play
    bool quitting = false;  // playback is ending: a waiting writer gives up
    PtsList pts;

    // The next picture leaves the ring: its time leaves the pts list and
    // its slot is free for the decoder (unless pinned).
    int Take();
    // 1 for the newest picture written, up to 30 for the slot written next.
    int Age(int slot) const { return (write_index - slot - 1 + 2 * kRingSize) % kRingSize + 1; }
    bool IsHeld(int slot) const { return slot >= 0 && Age(slot) <= held; }
    // The decoder may write into the slot at the write index.
    bool HasRoom() const { return count < kRingSize && write_index != pinned && (!paused || store_allowance > 0); }
  };
  using Handle = Guarded<Slots>::Handle;

  FrameRing() = default;
  ~FrameRing() { Release(); }
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  // -- while no playback runs
  // Buffers and frames for pictures of width x height; false when they
  // cannot be allocated or bound. Releases the old ones first.
  bool Alloc(int width, int height);
  void Release();

  Handle Lock() { return slots_.Lock(); }
  // Forgets every picture (slots keep their buffers); `slots` is the held lock.
  void Empty(Handle& slots);
  // Records the picture just written into the slot at the write index with
  // its time. `pending`: it waits for the render thread (and its time joins
  // the pts list); otherwise it only joins the history that stepping walks.
  // False when there is no memory for the pts list.
  bool Commit(int slot, int64_t pts, bool pending);
  // Wakes a writer waiting for room, after something it waits for changed
  // outside the lock (the media serial); takes the lock so the wake cannot
  // come between the writer's look and its wait.
  void WakeWriter();
  std::condition_variable& changed() { return changed_; }

  // The slot's picture: its owner by the rules above reads or writes it
  // without the lock.
  AVFrame* picture(int slot) const { return frames_[slot]; }
  // Points the slot's frame at the slot's own buffer again (after it held
  // a reference to a decoded picture).
  bool BindSlotBuffer(int slot);
  int width() const { return width_; }
  int height() const { return height_; }

  // Enough pictures have been stored since the ring was last emptied (or
  // the decoder has given its last one). Until then the sound waits, so
  // that a slow decoder start does not leave the picture behind its sound.
  // Lock-free: the audio callback reads it and must not wait for the ring.
  std::atomic<bool> pictures_ready{false};

 private:
  AVFrame* frames_[kRingSize] = {};   // planes bound to buffers_[i]; pts = clock time base
  uint8_t* buffers_[kRingSize] = {};  // one picture each, 4-byte row alignment
  int width_ = 0, height_ = 0;       // set while no playback runs
  Guarded<Slots> slots_;
  // Signalled when the decoder may find room: a picture taken or unpinned,
  // the ring emptied, a store granted, a resume, playback ending.
  std::condition_variable changed_;
};

}  // namespace domeview
