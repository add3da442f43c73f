/*
 * Keeps the pending pictures' presentation times and a ring of fixed YUV420P picture slots. Commit
 * records a decoded slot and Take removes the next one in ring order, both under the slots lock;
 * Empty resets that bookkeeping and wakes any waiter.
 */
#include "frame_ring.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <new>

namespace domeview {

// Running out of memory gives false instead of throwing, so Commit can fail that picture.
bool PtsList::Push(int64_t value) {
  try {
    values_.insert(value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool PtsList::Peek(int64_t* value) const {
  if (values_.empty()) return false;
  *value = *values_.begin();
  return true;
}

bool PtsList::PeekSecond(int64_t* value) const {
  if (values_.size() < 2) return false;
  *value = *std::next(values_.begin());
  return true;
}

int64_t PtsList::Pop() {
  if (values_.empty()) return 0;
  const int64_t value = *values_.begin();
  values_.erase(values_.begin());
  return value;
}

// A picture that is not pending is stored without being queued: read_index then follows
// write_index, so nothing before it is left to take; held stops counting at kRingSize.
bool FrameRing::Commit(int slot, int64_t pts, bool pending) {
  auto slots = Lock();
  picture(slot)->pts = pts;
  if (pending) {
    if (!slots->pts.Push(pts)) return false;
    slots->filled[slot] = true;
    ++slots->count;
  }
  slots->write_index = SlotAfter(slot);
  slots->held = std::min(slots->held + 1, kRingSize);
  if (slots->held >= kPicturesBeforeSound) pictures_ready = true;
  if (!pending) slots->read_index = slots->write_index;
  return true;
}

int FrameRing::Slots::Take() {
  pts.Pop();
  const int slot = read_index;
  filled[slot] = false;
  --count;
  read_index = SlotAfter(slot);
  return slot;
}

bool FrameRing::Alloc(int width, int height) {
  Release();
  // The alignment 4 must match the one BindSlotBuffer uses to lay the planes into this buffer; on
  // failure, slots allocated so far stay for the next Alloc or Release to free.
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 4);
  if (size <= 0) return false;
  width_ = width;
  height_ = height;
  for (int i = 0; i < kRingSize; ++i) {
    frames_[i] = av_frame_alloc();
    buffers_[i] = static_cast<uint8_t*>(av_malloc(size));
    if (!frames_[i] || !buffers_[i] || !BindSlotBuffer(i)) return false;
  }
  return true;
}

bool FrameRing::BindSlotBuffer(int slot) {
  AVFrame* frame = frames_[slot];
  av_frame_unref(frame);
  if (av_image_fill_arrays(frame->data, frame->linesize, buffers_[slot], AV_PIX_FMT_YUV420P, width_, height_, 4) < 0) {
    return false;
  }
  frame->width = width_;
  frame->height = height_;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->pts = AV_NOPTS_VALUE;
  return true;
}

void FrameRing::Release() {
  for (int i = 0; i < kRingSize; ++i) {
    av_frame_free(&frames_[i]);
    av_freep(&buffers_[i]);
  }
  width_ = height_ = 0;
  auto slots = Lock();
  Empty(slots);
}

void FrameRing::Empty(Handle& slots) {
  // A pinned picture is still being read; pausing and quitting are the
  // playback's, not the pictures'.
  const Slots kept = std::move(*slots);
  *slots = Slots{};
  slots->pinned = kept.pinned;
  slots->paused = kept.paused;
  slots->quitting = kept.quitting;
  pictures_ready = false;
  changed_.notify_all();
}

void FrameRing::WakeWriter() {
  { auto slots = Lock(); }
  changed_.notify_all();
}

}  // namespace domeview
