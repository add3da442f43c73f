#pragma once
// File changes through the real main window: a playlist of links to one
// short recording, moved on by the Next button after a random short while
// or by the end of the recording, each change waited for until the next
// recording's picture is on the screen.

#include <string>

#include "bench_support.h"

namespace reliability {

struct SoakOptions {
  std::string recording;
  int changes = 500;
  int entries = 2000;       // links in the playlist; more than `changes`
  int nextMinMs = 250;     // a Next click this long after the picture showed,
  int nextMaxMs = 400;     // at random up to this
  int throughPercent = 10;  // changes left to the end of the recording
};

struct SoakFigures {
  int changes = 0;  // done, each up to the next recording's first picture
  std::string failure;  // empty when every change was done
  double longestStallMs = 0;
  std::string longestStallPhase;
  long residentFirstKiB = 0, residentLastKiB = 0;
  Summary changeMs;  // Next to the next recording's first picture
};

SoakFigures RunPlayerSoak(const SoakOptions& options);

}  // namespace reliability
