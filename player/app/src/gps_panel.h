#pragma once
// The main window's GPS side in one place: the recording's track, the speed
// label and compass picture of each second, and the hooks where the map
// page, the web engine and the G-sensor chart join in (they are started and
// stopped from here, in the main window's order).

#include <string>

#include "dui/paint_manager.h"
#include "gps/gps_track.h"

namespace player {

class GpsPanel {
 public:
  // -- program start and end
  static void StartWebEngine() {}
  static void StopWebEngine() {}
  static void RegisterChartWindowClass() {}

  void Attach(dui::CPaintManagerUI* manager) { m_manager = manager; }
  // Hides the map view and prepares the map page.
  void InitMap();
  // Reads the recording's track; true when it holds a valid fix.
  bool LoadGpsTrack(const std::string& path);
  // The record of second `second`: speed label and compass picture.
  void ShowGpsAt(int64_t second);
  void StartMapTrack(int64_t /*second*/) {}
  void StopMapTimer() {}
  // Playback is up (message 1025): the map track starts, the chart repaints.
  void OnPlaybackStarted();
  // "0km/h" at each play request.
  void ResetSpeed();

 private:
  dui::CControlUI* Find(const char16_t* name) const;
  dui::CPaintManagerUI* m_manager = nullptr;
  gps::GpsTrack m_track;
};

}  // namespace player
