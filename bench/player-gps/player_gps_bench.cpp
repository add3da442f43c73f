// player_gps_bench: what the GPS presentation costs the UI thread, with the
// real pieces: a skinned window with the web view on the WGS-84 map page
// (offline), the speed label, the compass picture and the chart window.
//   - one one-second tick: label, compass, chart tick (painted) and setpos
//     (target under 5 ms);
//   - building and sending a one-hour track of 3,600 records to the page,
//     with the chart samples and curve (target under 100 ms).
// --seconds N bounds the run (a smoke run uses 1).

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dui/dui.h"
#include "dui/wnd_host.h"
#include "gps/gps_presentation.h"
#include "gpsview/dui_gps_panel.h"
#include "gpsview/web_map_page.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "webview/wke_api.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kBin = KESTRA_BIN_DIR;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Settle(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    platform::ui::DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A window laid out like the player's GPS view.
class GpsWindow : public dui::WindowImplBase {
 public:
  chart::CLineChartCtrl chart;
  webview::CWkeWebkitUI* View() { return static_cast<webview::CWkeWebkitUI*>(m_PaintManager.FindControl(u"ActiveXGPS_web")); }
  dui::CPaintManagerUI* Manager() { return &m_PaintManager; }

 protected:
  const char16_t* GetWindowClassName() const override { return u"GpsBenchWnd"; }
  // The player's skin archive, for the compass pictures.
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIP; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetZIPFileName() const override { return u"../skins/player_skin.zip"; }
  dui::CDuiString GetSkinFile() override {
    return u"<Window size=\"480,600\"><VerticalLayout bkcolor=\"#FF202020\">"
           u"<WkeWebkitUI name=\"ActiveXGPS_web\" height=\"320\" />"
           u"<HorizontalLayout height=\"151\"><Control name=\"compass_cur\" width=\"151\" />"
           u"<Label name=\"speed_cur_lab\" text=\"0km/h\" textcolor=\"#FFFFFFFF\" /></HorizontalLayout>"
           u"<LineCharUI name=\"gensor\" height=\"60\" />"
           u"</VerticalLayout></Window>";
  }
  dui::CControlUI* CreateControl(const char16_t* name) override {
    const std::u16string_view tag(name);
    if (tag == u"WkeWebkitUI") return new webview::CWkeWebkitUI();
    if (tag != u"LineCharUI") return nullptr;
    auto* host = new dui::CWndUI();
    host->Attach(chart.CreateChartWindow(m_PaintManager.GetPaintWindow()));
    return host;
  }
};

// A drive of `seconds` records near Shenzhen, one with a jolt now and then.
std::vector<gps::GpsRecord> Drive(int seconds) {
  std::vector<gps::GpsRecord> records(seconds);
  for (int i = 0; i < seconds; ++i) {
    gps::GpsRecord& r = records[i];
    r = {};
    r.hour = i / 3600, r.minute = i / 60 % 60, r.second = i % 60;
    r.Status = i % 97 == 50 ? 'V' : 'A';
    r.latitude = 22.5431 + 0.01 * std::sin(i / 300.0), r.nsInd = 'N';
    r.longitude = 113.952 + 0.01 * std::cos(i / 300.0), r.ewInd = 'E';
    r.speed = 10 + 5 * std::sin(i / 40.0), r.heading = std::fmod(i * 7.0, 360);
    r.year = 2024, r.month = 6, r.day = 15;
    r.gx = (i % 13) * 20, r.gy = -(i % 7) * 10, r.gz = 1000 + (i % 31 == 0 ? 600 : 0);
  }
  return records;
}

struct Stats {
  double median, p95, max;
};
Stats Summarise(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (!platform::ui::InitUiThread()) {
    std::fprintf(stderr, "player_gps_bench: no display\n");
    return 1;
  }
  void* engine = dlopen((kBin + "/" + webview::kWebEngineLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!engine || !webview::LoadWebEngine([engine](const char* name) { return dlsym(engine, name); })) {
    std::fprintf(stderr, "player_gps_bench: web engine not loaded: %s\n", engine ? "" : dlerror());
    return 1;
  }
  GpsWindow window;
  if (!window.Create(nullptr, u"GPS", 0x10CF0000, 0, 40, 40, 480, 600)) return 1;
  window.ShowWindow(true, true);

  const std::string config = "/tmp/player_gps_bench_rerederiv.cfg";
  std::ofstream(config) << "[option]\nmap=1\nserver_b=file://" << kBin << "/maps/\ntiles=http://127.0.0.1:9/{z}/{x}/{y}.png\n";
  gpsview::WebMapPage page(window.View());
  gpsview::DuiGpsPanel panel(window.Manager());
  gpsview::CGpsPresenter presenter(&page, &panel, &window.chart);
  presenter.InitMap(config);
  for (int i = 0; i < 200 && page.PageState() == 2; ++i) Settle(50);
  if (page.PageState() != 0) {
    std::fprintf(stderr, "player_gps_bench: the map page did not load\n");
    return 1;
  }

  // A one-hour track: build the text alone, then the whole StartMapTrack.
  const std::vector<gps::GpsRecord> hour = Drive(3600);
  const std::string sidecar = "/tmp/player_gps_bench_drive.gps";
  std::ofstream(sidecar, std::ios::binary).write(reinterpret_cast<const char*>(hour.data()),
                                                 std::streamsize(hour.size() * sizeof(gps::GpsRecord)));
  gps::GpsTrack track;
  track.LoadGpsTrack(sidecar, gps::QuietTrace);
  presenter.SetTrack(&track);
  std::vector<double> build, send;
  const int trackRuns = seconds > 1 ? 5 : 1;
  for (int run = 0; run < trackRuns; ++run) {
    auto t0 = Clock::now();
    const auto text = gps::BuildMapTrack(track.records(), 1);
    build.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    presenter.StartMapTrack(0);
    send.push_back(Ms(Clock::now() - t0));
    if (!text) return 1;
  }
  // The start call alone: what the page costs the UI thread.
  std::vector<double> startCalls;
  const std::u16string startScript = platform::Utf8ToUtf16(gps::StartScript(gps::BuildMapTrack(track.records(), 1)->points));
  for (int run = 0; run < trackRuns; ++run) {
    const auto t0 = Clock::now();
    page.RunScript(startScript);
    startCalls.push_back(Ms(Clock::now() - t0));
  }
  const std::string state = platform::Utf16ToUtf8(page.RunScript(u"kestraMapState()"));
  // The bare round trip of a script call, for scale.
  std::vector<double> roundTrips;
  for (int i = 0; i < 10; ++i) {
    const auto t0 = Clock::now();
    page.RunScript(u"1");
    roundTrips.push_back(Ms(Clock::now() - t0));
  }
  presenter.StopMapTimer();
  Settle(300);

  // One tick a second for `seconds` seconds, as the main window's timer does.
  std::vector<double> ticks;
  for (int s = 0; s < seconds; ++s) {
    const auto t0 = Clock::now();
    presenter.ShowGpsAt(uint32_t(s * 60));
    platform::ui::UpdateWindow(window.chart.window());  // the chart's tick paint
    ticks.push_back(Ms(Clock::now() - t0));
    Settle(seconds > 1 ? 1000 : 100);
  }

  const Stats b = Summarise(build), t = Summarise(send), k = Summarise(ticks), r = Summarise(roundTrips);
  std::printf("script call round trip to the page: median %.2f ms; the start call alone: median %.1f ms\n", r.median,
              Summarise(startCalls).median);
  std::printf("one-hour track (3,600 records): build text %.2f ms, build and send (StartMapTrack) median %.1f ms, "
              "max %.1f ms (target < 100 ms)\n", b.median, t.median, t.max);
  std::printf("page after the start call: %s\n", state.c_str());
  std::printf("one-second tick (label, compass, chart tick, setpos), %zu ticks: median %.2f ms, p95 %.2f ms, "
              "max %.2f ms (target < 5 ms)\n", ticks.size(), k.median, k.p95, k.max);
  platform::ui::DestroyWindow(window.GetHWND());
  webview::ShutdownWebEngine();
  return 0;
}
