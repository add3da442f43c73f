#pragma once
// What the reliability figures share: time, the UI loop, the UI thread's
// stall probe, resident memory and the program folder the player reads.

#include <glib.h>

#include <chrono>
#include <string>
#include <vector>

#include "dui/dui.h"

namespace reliability {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0);
// Runs the UI loop for about `ms` milliseconds.
void RunFor(int ms);
long ResidentKiB();
// CPU time the calling thread has run, in ms (Linux schedstat).
double ThreadCpuMs();
// The language plug-in, its texts and the camera profile in this
// program's folder, and a fresh update stamp (no updater starts).
void StageProgramFolder();
// A click on the named control, as the framework delivers one.
void Click(dui::WindowImplBase& window, const char16_t* name);

// Gaps between the ticks of a 2 ms UI timer: every stall of the UI thread
// shows. `phase` names what was going on, for the worst one.
struct StallProbe {
  Clock::time_point last = Clock::now();
  double worstMs = 0;
  std::string phase = "starting", worstPhase;
  static gboolean Tick(gpointer data);
};

struct Summary {
  size_t count = 0;
  double medianMs = 0, p90Ms = 0, maxMs = 0;
};
Summary Summarise(std::vector<double> values);

}  // namespace reliability
