#pragma once
// The master clock: what time it is in the media, in the clock time base
// (the sound's time base, or milliseconds without sound). The audio
// callback sets it from the sound it plays; without sound it runs from the
// process clock, less the time spent paused; stepping sets it to the picture
// on screen. Every thread reads it through here.

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

#include "guarded.h"

namespace domeview {

class MasterClock {
 public:
  // A new media: the clock stands at 0 in `timeBase`, running, not paused.
  // Before any thread runs.
  void Reset(AVRational timeBase);
  AVRational time_base() const { return time_base_; }
  int64_t ToMs(int64_t value) const;
  int64_t FromMs(int64_t milliseconds) const;

  int64_t Read();
  void Set(int64_t value);
  void Advance(int64_t by);

  // -- running from the process clock (media without sound)
  // The clock counts from now on, from where it stands.
  void StartTicking();
  // The clock runs on from `value`, now.
  void RunFrom(int64_t value);
  // The clock follows the process clock; nothing while paused.
  void Tick();
  // Time spent paused does not count; repeated calls change nothing.
  void SetPaused(bool paused);

 private:
  struct Running {
    int64_t value = 0;
    int64_t start_tick = 0;        // process ms at which the running clock read 0
    int64_t paused_ms = 0;         // process ms spent paused since start_tick
    int64_t paused_since = -1;     // process ms of the pause, -1 when running
  };
  // Written once per media before the threads start, read by every thread.
  AVRational time_base_ = {1, 1000};
  Guarded<Running> running_;
};

// Milliseconds of a process clock with a fixed origin.
int64_t ProcessClockMs();

}  // namespace domeview
