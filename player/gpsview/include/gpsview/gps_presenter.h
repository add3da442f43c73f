#pragma once
// The main window's GPS presentation: the map page in the web view, the
// speed label, the compass needle and the G-sensor chart, kept in step with
// playback second by second. The window owns the pieces and hands them in
// through small interfaces, so this runs (and is tested) without it. All of
// it runs on the UI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "chart/line_chart_ctrl.h"
#include "gps/gps_track.h"
#include "gps/speed_unit.h"

namespace gpsview {

// The page the map is drawn in (the CWkeWebkitUI of the skin).
class IMapPage {
 public:
  virtual ~IMapPage() = default;
  virtual void Load(const std::u16string& address) = 0;
  // Runs a script and gives its result as text (ignored by the map calls).
  virtual std::u16string RunScript(const std::u16string& script) = 0;
  // 0 loaded, 1 failed, 2 still loading.
  virtual int PageState() = 0;
};

// The controls of the GPS panel. A skin without one of them simply ignores
// the call.
class IGpsPanel {
 public:
  virtual ~IGpsPanel() = default;
  virtual void SetSpeedText(const std::u16string& text) = 0;        // "speed_cur_lab"
  virtual void SetCompassPicture(const std::u16string& name) = 0;   // background of "compass_cur"
  virtual void SetTimeText(const std::u16string& text) = 0;         // "time", when the skin has it
};

// Map page configuration, "rerederiv.cfg" in the program folder:
//   [option] map=0|1|2       which page (0 BD-09, 1 WGS-84, 2 shifted)
//   [option] server_a=URL    folder of pages 0 and 2 (default: the bundled pages)
//   [option] server_b=URL    folder of page 1 (default: the bundled pages)
//   [option] tiles=URL       tile address template ({z}/{x}/{y}) given to the
//                            page; OpenStreetMap's when absent or empty, and
//                            "none" draws the track over a plain grid
struct MapConfig {
  int mapType = 0;
  std::string serverA, serverB, tiles;
};
inline constexpr const char* kDefaultTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
MapConfig ReadMapConfig(const std::string& configPath);

// The page's own texts in the user's language (UTF-8); empty ones keep the
// page's.
struct MapTexts {
  std::string tilesUnavailable;  // shown while no tile loads
  std::string tileCredits;       // the tiles' attribution
};
// The page address of a map type, with the tiles and the texts as query
// values: empty for a type without a page.
std::u16string MapPageUrl(const MapConfig& config, const MapTexts& texts = {});
// The folder of the bundled pages, as a file:// address ending in '/'.
std::string BundledPagesFolder();

// The start second of the track after a seek to slider value `sliderValue`
// (0..1000): duration * (value + 1) / 1000, truncated.
int64_t SeekStartSecond(int64_t durationSeconds, int sliderValue);

class CGpsPresenter {
 public:
  // `page`, `panel` and `chart` may each be null (a skin without them).
  CGpsPresenter(IMapPage* page, IGpsPanel* panel, chart::CLineChartCtrl* chart);

  // The track of the open recording (the controller's m_gpsData); it must
  // outlive its use here. Null: no recording.
  void SetTrack(const gps::GpsTrack* track) { m_track = track; }
  // One pass of the UI pump: sleep 50 ms, then dispatch what is queued.
  // Tests replace it.
  void SetPump(std::function<void()> pumpPass) { m_pumpPass = std::move(pumpPass); }

  // Reads the configuration, loads the page and waits for it (11 polls).
  void InitMap(const std::string& configPath, const MapTexts& texts = {});
  // The timer's work for one second: labels, compass, marker and chart tick.
  void ShowGpsAt(uint32_t second);
  // Sends the whole track to the page and the chart, starting at a second.
  void StartMapTrack(int startSecond);
  // Stops the page's own marker timer.
  void StopMapTimer();
  // The seek rule: stop, seek the controller (through `seekPermille`),
  // restart the track at the new second and, while paused, let the page
  // settle and stop it again.
  void Seek(int sliderValue, int64_t durationSeconds, bool paused, const std::function<void(int)>& seekPermille);
  // The same for a second picked on the chart: the controller seeks to its
  // permille of the duration and the track restarts at that very second.
  void SeekToSecond(int second, int64_t durationSeconds, bool paused, const std::function<void(int)>& seekPermille);

  // The unit of the speed label; the label shows the last speed again in
  // the new unit at once.
  void SetSpeedUnit(gps::SpeedUnit unit);
  gps::SpeedUnit speedUnit() const { return m_speedUnit; }
  // A new recording: the label shows 0 in the unit until a fix says more.
  void ResetSpeed();

  int mapType() const { return m_config.mapType; }
  const std::u16string& mapUrl() const { return m_mapUrl; }

 private:
  // Polls the page state up to `polls` times; returns the last state.
  // `abandonOnFailure`: a failed page ends the wait at once.
  int WaitForPage(int polls);
  void RestartAfterSeek(int startSecond, bool paused);
  bool HasPage() const;
  void Pump(int passes);
  void Run(const std::string& script);

  IMapPage* m_page;
  IGpsPanel* m_panel;
  chart::CLineChartCtrl* m_chart;
  const gps::GpsTrack* m_track = nullptr;
  std::function<void()> m_pumpPass;
  MapConfig m_config;
  std::u16string m_mapUrl;
  gps::SpeedUnit m_speedUnit = gps::SpeedUnit::kKmh;
  double m_lastSpeed = 0;  // m/s: the speed the label shows
};

}  // namespace gpsview
