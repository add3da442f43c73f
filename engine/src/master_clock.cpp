/*
 * Keeps the media clock's value under its own lock, so that any thread may read or set it. Without
 * sound, Tick derives the value from a steady process clock as the time since start_tick less
 * paused_ms, and StartTicking, RunFrom and SetPaused move those two anchors.
 */
#include "master_clock.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <chrono>

namespace domeview {

int64_t ProcessClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void MasterClock::Reset(AVRational timeBase) {
  time_base_ = timeBase;
  *running_.Lock() = Running{};
}

int64_t MasterClock::ToMs(int64_t value) const {
  return static_cast<int64_t>(static_cast<double>(value) * av_q2d(time_base_) * 1000.0);
}

int64_t MasterClock::FromMs(int64_t milliseconds) const { return av_rescale_q(milliseconds, {1, 1000}, time_base_); }

int64_t MasterClock::Read() { return running_.Lock()->value; }

void MasterClock::Set(int64_t value) { running_.Lock()->value = value; }

void MasterClock::Advance(int64_t by) { running_.Lock()->value += by; }

void MasterClock::StartTicking() {
  const int64_t now = ProcessClockMs();
  auto clock = running_.Lock();
  // Back-dates the start so the next Tick continues from the current value: value 5000 at process
  // 20000 gives start_tick 15000.
  clock->start_tick = now - clock->value;
  clock->paused_ms = 0;
  clock->paused_since = -1;
}

void MasterClock::RunFrom(int64_t value) {
  const int64_t now = ProcessClockMs();
  auto clock = running_.Lock();
  clock->start_tick = now;
  // A negative pause offset lifts the result by value: from 3000, Tick 500 ms later reads 3500.
  clock->paused_ms = -value;  // the clock time base is 1 ms without sound
  clock->paused_since = -1;
  clock->value = value;
}

void MasterClock::Tick() {
  const int64_t now = ProcessClockMs();
  auto clock = running_.Lock();
  if (clock->paused_since < 0) clock->value = now - clock->start_tick - clock->paused_ms;
}

void MasterClock::SetPaused(bool paused) {
  const int64_t now = ProcessClockMs();
  auto clock = running_.Lock();
  if (paused && clock->paused_since < 0) {
    clock->paused_since = now;
  } else if (!paused && clock->paused_since >= 0) {
    // Adding the paused span makes Tick resume exactly where the pause froze it.
    clock->paused_ms += now - clock->paused_since;
    clock->paused_since = -1;
  }
}

}  // namespace domeview
