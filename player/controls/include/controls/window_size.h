#pragma once
// The main window's size for the width of the monitor that holds it.

namespace controls {

struct WindowSizeRow {
  int windowWidth;
  int windowHeight;     // width * 4 / 9 + 114
  int playlistWidth;    // ctnPlaylist
  int searchEditWidth;  // editSearch
  int searchButtonX;    // btnSearch
};

WindowSizeRow WindowSizeForMonitor(int monitorWidth);

}  // namespace controls
