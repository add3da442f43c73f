#pragma once
// A recording whose 'gps ' index holds a million entries (about 10 MB): how
// long reading its track takes and the UI thread's longest stall while the
// main window opens and plays it.

#include <string>

namespace reliability {

struct GpsStallFigures {
  int entries = 0;
  double readMs = -1;  // reading the track (GpsTrack::LoadGpsTrack)
  double longestStallMs = 0;  // of the UI thread, from the play request to 3 s of playback
  std::string failure;
};

// Makes the recording from `recording` (an MP4 with a 'gps ' index, its
// 'moov' last) in the program folder and measures it.
GpsStallFigures MeasureLongGpsIndex(const std::string& recording, int entries);

}  // namespace reliability
