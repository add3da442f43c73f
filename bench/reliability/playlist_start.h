#pragma once
// The player's start with a long stored playlist: "Playlist.kst" holding
// links to one recording, the main window built and shown, and every entry
// listed in the playlist panel.

#include <string>
#include <vector>

namespace reliability {

struct PlaylistStartFigures {
  int entries = 0;
  double shownMs = -1;   // the window built and on the screen
  double listedMs = -1;  // every entry in the panel; -1 when not within 30 s
  double uiCpuMs = 0;    // CPU time of the UI thread until then (the rest is waiting for a processor)
  double longestStallMs = 0;  // of the UI thread once the window is shown
};

// Makes `entries` links to `recording` in a folder of the program folder
// (kept for later runs) and measures one start with all of them.
PlaylistStartFigures MeasurePlaylistStart(const std::string& recording, int entries);

}  // namespace reliability
