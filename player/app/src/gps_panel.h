#pragma once
// The main window's GPS side in one place: the recording's track, the map
// page in the skin's web view, the speed label and compass picture of each
// second, and the G-sensor chart. The window creates the web view and the
// chart host through here while its skin is built, then calls the hooks
// below in its own order (play request, playback up, the one-second timer,
// pause, resume, seek, close).

#include <cstdint>
#include <glib.h>

#include <functional>
#include <future>
#include <vector>
#include <memory>
#include <string>

#include "chart/line_chart_ctrl.h"
#include "dui/paint_manager.h"
#include "gps/gps_track.h"
#include "gps/harsh_events.h"
#include "gpsview/dui_gps_panel.h"
#include "gpsview/gps_presenter.h"
#include "gpsview/web_map_page.h"
#include "services/language_client.h"

class CSDLAVPlayer;

namespace player {

class GpsPanel {
 public:
  // -- program start and end
  // Loads the web engine from the program folder; without it the player
  // runs without a map (the speed, compass and chart still work).
  static bool StartWebEngine();
  static void StopWebEngine();
  static void RegisterChartWindowClass();

  // -- building the skin (CreateControl)
  // The map view "WkeWebkitUI"; the skin owns it.
  dui::CControlUI* NewWebView();
  // The chart host "LineCharUI": a CWndUI holding the chart's own window,
  // a child of `paintWindow`.
  dui::CControlUI* NewChartHost(platform::HWND paintWindow);
  platform::HWND chartWindow() const { return m_chart.window(); }

  // -- InitWindow: hides the map view, reads the chart's harsh-event
  // threshold from the camera profile, and loads the map page with its
  // texts from `lang`. A click on the chart seeks `player`; both must
  // outlive this.
  void InitMap(dui::CPaintManagerUI* manager, CSDLAVPlayer* player, const services::LanguageClient& lang);

  // -- playback
  // Reads the recording's track on a thread of its own (a 'gps ' index of
  // a million entries took the window a good part of a second); `loaded`
  // runs on this thread with whether the track holds a valid fix, unless a
  // later load started meanwhile. Until then the track is empty.
  void LoadGpsTrack(const std::string& path, std::function<void(bool hasFix)> loaded);
  bool IsLoading() const { return m_loadingCurrent; }
  // The one-second timer: speed, compass, marker and chart tick of `second`.
  void ShowGpsAt(int64_t second);
  void StartMapTrack(int64_t second);
  void StopMapTimer();
  // Playback is up (message 1025): the map track starts, the chart repaints.
  // Records past the recording's `durationSeconds` (when known) are
  // dropped first: a 'gps ' index of a million entries in a minute's
  // recording made the map and the chart hold up the window for seconds.
  void OnPlaybackStarted(int64_t durationSeconds);
  // "0km/h" (or "0mph") at each play request.
  void ResetSpeed();
  // A right-click on the speed label: the other unit, shown at once and
  // kept in the user's profile for the next runs.
  void SwitchSpeedUnit();
  gps::SpeedUnit speedUnit() const;
  // The seek slider let go at `sliderValue` (0..1000); `seekPermille`
  // seeks the controller.
  void SeekSlider(int sliderValue, const std::function<void(int)>& seekPermille);
  // The harsh events of the track, found when it is shown (the chart's red
  // marks, grouped); `shown` runs each time the track has been handed to
  // the map and the chart, so that the window can mark them on the slider.
  const std::vector<gps::HarshEvent>& events() const { return m_events; }
  const std::vector<int32_t>& harshSeconds() const { return m_harshSeconds; }  // the chart's red marks
  void SetTrackShownHandler(std::function<void()> shown) { m_onTrackShown = std::move(shown); }
  // Seeks the controller to a second, and the map and chart with it.
  void SeekToSecond(int64_t second);
  // "Export track…": saves the open recording's track as GPX.
  void ExportTrack(platform::HWND owner, const std::string& recordingPath) const;

  const gps::GpsTrack& track() const { return m_track; }
  const chart::CLineChartCtrl& chart() const { return m_chart; }
  webview::CWkeWebkitUI* webView() const { return m_webView; }

 private:
  void OnChartClicked(int32_t second);
  static gboolean PollLoads(gpointer self);
  void TakeLoadedTrack();
  void StartPresenting(int64_t durationSeconds);

  dui::CPaintManagerUI* m_manager = nullptr;
  CSDLAVPlayer* m_player = nullptr;
  const services::LanguageClient* m_lang = nullptr;
  gps::GpsTrack m_track;
  chart::CLineChartCtrl m_chart;
  webview::CWkeWebkitUI* m_webView = nullptr;  // owned by the skin's control tree
  std::unique_ptr<gpsview::IMapPage> m_page;
  std::unique_ptr<gpsview::DuiGpsPanel> m_panel;
  std::unique_ptr<gpsview::CGpsPresenter> m_presenter;
  // -- loads under way: the last one is the current while
  // m_loadingCurrent; older ones are dropped when they end (a future waits
  // for its read when it goes)
  std::vector<std::future<gps::GpsTrack>> m_loads;
  bool m_loadingCurrent = false;
  std::function<void(bool)> m_loaded;
  guint m_loadPoll = 0;
  std::vector<gps::HarshEvent> m_events;  // -- of the track shown; none while one is read
  std::vector<int32_t> m_harshSeconds;
  std::function<void()> m_onTrackShown;
  bool m_startPending = false;  // playback came up while the track was read
  int64_t m_pendingDuration = 0;

 public:
  ~GpsPanel();
};

}  // namespace player
