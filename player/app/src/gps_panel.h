#pragma once
// The main window's GPS side in one place: the recording's track, the map
// page in the skin's web view, the speed label and compass picture of each
// second, and the G-sensor chart. The window creates the web view and the
// chart host through here while its skin is built, then calls the hooks
// below in its own order (play request, playback up, the one-second timer,
// pause, resume, seek, close).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chart/line_chart_ctrl.h"
#include "dui/paint_manager.h"
#include "gps/gps_track.h"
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
  // Reads the recording's track; true when it holds a valid fix.
  bool LoadGpsTrack(const std::string& path);
  // The one-second timer: speed, compass, marker and chart tick of `second`.
  void ShowGpsAt(int64_t second);
  void StartMapTrack(int64_t second);
  void StopMapTimer();
  // Playback is up (message 1025): the map track starts, the chart repaints.
  void OnPlaybackStarted();
  // "0km/h" at each play request.
  void ResetSpeed();
  // The seek slider let go at `sliderValue` (0..1000); `seekPermille`
  // seeks the controller.
  void SeekSlider(int sliderValue, const std::function<void(int)>& seekPermille);
  // "Export track…": saves the open recording's track as GPX.
  void ExportTrack(platform::HWND owner, const std::string& recordingPath) const;

  const gps::GpsTrack& track() const { return m_track; }
  const chart::CLineChartCtrl& chart() const { return m_chart; }
  webview::CWkeWebkitUI* webView() const { return m_webView; }

 private:
  void OnChartClicked(int32_t second);

  dui::CPaintManagerUI* m_manager = nullptr;
  CSDLAVPlayer* m_player = nullptr;
  const services::LanguageClient* m_lang = nullptr;
  gps::GpsTrack m_track;
  chart::CLineChartCtrl m_chart;
  webview::CWkeWebkitUI* m_webView = nullptr;  // owned by the skin's control tree
  std::unique_ptr<gpsview::IMapPage> m_page;
  std::unique_ptr<gpsview::DuiGpsPanel> m_panel;
  std::unique_ptr<gpsview::CGpsPresenter> m_presenter;
};

}  // namespace player
