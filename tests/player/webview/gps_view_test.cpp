// The GPS view as the main window lays it out (web view, compass, speed
// label, chart), driven by the presenter through a generated recording
// second by second the way the one-second timer drives it, offline: the
// label, the compass picture, the marker and the chart follow the track's
// records, and a seek moves them.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <fstream>
#include <regex>

#include "dui/dui.h"
#include "dui/wnd_host.h"
#include "gps/gps_presentation.h"
#include "gps_fixtures.h"
#include "gpsview/dui_gps_panel.h"
#include "gpsview/web_map_page.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "ui_test_helpers.h"
#include "window_screenshot.h"

namespace {

// KESTRA_BIN_DIR is the build folder that holds the web engine library and the shipped maps
// folder.
const std::string kBin = KESTRA_BIN_DIR;

class GpsViewWindow : public dui::WindowImplBase {
 public:
  // The window owns the chart. CreateControl makes the chart's window while the skin is parsed,
  // and the test reads its samples and position back.
  chart::CLineChartCtrl chart;
  // The static_cast holds because CreateControl makes a CWkeWebkitUI for the WkeWebkitUI tag, the
  // only control named ActiveXGPS_web.
  webview::CWkeWebkitUI* View() { return static_cast<webview::CWkeWebkitUI*>(Find(u"ActiveXGPS_web")); }
  dui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
  dui::CPaintManagerUI* Manager() { return &m_PaintManager; }
  bool SaveScreenshot(const std::string& path) { return webviewtest::SaveWindowScreenshot(m_hWnd, path); }

 protected:
  const char16_t* GetWindowClassName() const override { return u"GpsViewTestWnd"; }
  // The player's skin archive, for the compass pictures.
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIP; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetZIPFileName() const override { return u"../../skins/player_skin.zip"; }
  dui::CDuiString GetSkinFile() override {
    // compass_cur floats at 49,8 to 200,159, a 151 by 151 box matching the compass control's size
    // and padding, so the needle picture lies exactly over the compass background.
    return u"<Window size=\"250,580\"><Font id=\"5\" name=\"Noto Sans CJK SC\" size=\"22\" bold=\"true\" />"
           u"<VerticalLayout bkcolor=\"#FF171A20\">"
           u"<VerticalLayout name=\"gpsview\"><WkeWebkitUI name=\"ActiveXGPS_web\" />"
           u"<VerticalLayout name=\"GPSInfo\" height=\"200\">"
           u"<Control name=\"compass\" width=\"151\" height=\"151\" padding=\"49,8,0,0\" bkimage=\"compassbk.png\" />"
           u"<Control name=\"compass_cur\" float=\"true\" pos=\"49,8,200,159\" bkimage=\"mag0150.png\" />"
           u"<Label name=\"speed_cur_lab\" text=\"0km/h\" height=\"36\" font=\"5\" align=\"center\" "
           u"textcolor=\"#FFFFFFFF\" /></VerticalLayout></VerticalLayout>"
           u"<HorizontalLayout name=\"gsensor_panel\" height=\"60\"><LineCharUI name=\"gensor\" height=\"60\" />"
           u"</HorizontalLayout></VerticalLayout></Window>";
  }
  // Called for tags the library does not create itself. The chart window is made as a child of the
  // paint window at parse time, and any other unknown tag gets nullptr.
  dui::CControlUI* CreateControl(const char16_t* name) override {
    const std::u16string_view tag(name);
    if (tag == u"WkeWebkitUI") return new webview::CWkeWebkitUI();
    if (tag != u"LineCharUI") return nullptr;
    auto* host = new dui::CWndUI();
    host->Attach(chart.CreateChartWindow(m_PaintManager.GetPaintWindow()));
    return host;
  }
};

// Converts to UTF-8 so it compares directly with FormatSpeed's result.
std::string Text(dui::CControlUI* control) { return control->GetText().ToUtf8(); }

// Pulls the two numbers of "marker":[lat,lon] from the page's state text. When the marker is
// hidden there is no such array, and the result is empty.
std::vector<double> Marker(gpsview::IMapPage& page) {
  const std::string state = platform::Utf16ToUtf8(page.RunScript(u"kestraMapState()"));
  std::smatch m;
  if (!std::regex_search(state, m, std::regex("\"marker\":\\[([-0-9.e]+),([-0-9.e]+)\\]"))) return {};
  return {std::stod(m[1]), std::stod(m[2])};
}

TEST(GpsViewTest, PanelMapAndChartFollowTheRecording) {
  // The UI thread must be set up before the engine is loaded and any window is created.
  ASSERT_TRUE(platform::ui::InitUiThread());
  void* engine = dlopen((kBin + "/" + webview::kWebEngineLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << dlerror();
  // Each engine function is resolved by name from the library opened above.
  ASSERT_TRUE(webview::LoadWebEngine([engine](const char* name) { return dlsym(engine, name); }));
  GpsViewWindow window;
  ASSERT_TRUE(window.Create(nullptr, u"GPS", 0x10CF0000, 0, 30, 30, 250, 580));
  window.ShowWindow(true, true);

  TempFolder folder("gps_view");
  // map=1 with server_b pointing at the shipped maps folder. Tiles come from loopback port 9,
  // where no tiles are expected to be served, so the page runs offline.
  std::ofstream(folder.File("rerederiv.cfg")) << "[option]\nmap=1\nserver_b=file://" << kBin
                                              << "/maps/\ntiles=http://127.0.0.1:9/{z}/{x}/{y}.png\n";
  gps::GpsTrack track;
  track.LoadGpsTrack(gpsfixture::SamplePath("front_1080p30.ts"), gps::QuietTrace);
  // The fixture recording has eight records, one per second, which bounds the loop below.
  ASSERT_EQ(track.count(), 8u);
  gpsview::WebMapPage page(window.View());
  gpsview::DuiGpsPanel panel(window.Manager());
  gpsview::CGpsPresenter presenter(&page, &panel, &window.chart);
  presenter.SetTrack(&track);
  presenter.InitMap(folder.File("rerederiv.cfg"));
  // Waits for PageState 0, a loaded page, before the track is sent to it.
  ASSERT_TRUE(uitest::WaitFor([&] { return page.PageState() == 0; }, 30000));

  presenter.StartMapTrack(0);  // playback has begun (message 1025)
  // Starting the track hands every record to the chart, so it holds eight samples.
  EXPECT_EQ(window.chart.samples().size(), 8u);
  // With the timer stopped, each ShowGpsAt call below is the only thing moving the display between
  // checks.
  presenter.StopMapTimer();    // the test is the timer
  for (uint32_t second = 0; second < track.count(); ++second) {
    SCOPED_TRACE(second);
    presenter.ShowGpsAt(second);
    const gps::GpsRecord& r = track.data()[second];
    // Only status 'A' records have a fix and show their speed and a marker. The compass picture
    // and the chart position follow every record.
    if (r.Status == 'A') {
      EXPECT_EQ(Text(window.Find(u"speed_cur_lab")), gps::FormatSpeed(r.speed, gps::SpeedUnit::kKmh));
      const std::vector<double> at = Marker(page);
      ASSERT_EQ(at.size(), 2u);
      EXPECT_NEAR(at[0], r.latitude, 1e-9);
      EXPECT_NEAR(at[1], r.longitude, 1e-9);
    } else {
      EXPECT_TRUE(Marker(page).empty()) << "no fix: the marker is hidden";
    }
    EXPECT_EQ(window.Find(u"compass_cur")->GetBkImage().ToUtf8(),
              gps::CompassPictureName(gps::CompassFrame(r.heading)));
    EXPECT_EQ(window.chart.position(), int(second));
    if (second == 4) {
      EXPECT_TRUE(window.SaveScreenshot(kBin + "/../screenshots/gps_view.png"));
    }
  }

  // Seeking back to the middle of the 8-second recording (slider 499).
  std::vector<int> permille;
  // Slider 499 of an 8-second recording is reported back as 500, the slider value of second 4 (4 ×
  // 1000 / 8). The test then shows that second.
  presenter.Seek(499, 8, true, [&](int v) { permille.push_back(v); });
  EXPECT_EQ(permille, std::vector<int>{500});
  presenter.ShowGpsAt(4);
  EXPECT_EQ(Text(window.Find(u"speed_cur_lab")), gps::FormatSpeed(track.data()[4].speed, gps::SpeedUnit::kKmh));
  EXPECT_NEAR(Marker(page).at(0), track.data()[4].latitude, 1e-9);
  // The native window is destroyed before the window object leaves scope.
  platform::ui::DestroyWindow(window.GetHWND());
}

}  // namespace
