// The web engine layer under Xvfb, as the player uses it: the function
// table resolved by name, a CWkeWebkitUI in a skinned window, and each
// shipped map page loaded from the program folder without network, driven
// through the page contract and read back with RunScript.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "dui/dui.h"
#include "gps_fixtures.h"
#include "gpsview/web_map_page.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "ui_test_helpers.h"
#include "window_screenshot.h"
#include "webview/wke_api.h"
#include "webview/wke_webkit_ui.h"

using gpsfixture::Record;
using webview::CWkeWebkitUI;

namespace {

const std::string kBin = KESTRA_BIN_DIR;
const std::string kScreenshots = kBin + "/../screenshots/";
// Tiles from a port nobody listens on: the pages see what they see offline.
const std::string kNoTiles = "http://127.0.0.1:9/{z}/{x}/{y}.png";

void* EngineLibrary() {
  static void* library = dlopen((kBin + "/" + webview::kWebEngineLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
  return library;
}

bool LoadEngineWithout(const std::string& missing) {
  return webview::LoadWebEngine([missing](const char* name) -> void* {
    return name == missing ? nullptr : dlsym(EngineLibrary(), name);
  });
}

// A window whose skin holds only the map's web view.
class MapWindow : public dui::WindowImplBase {
 public:
  bool Open() {
    if (!Create(nullptr, u"Map", 0x10CF0000, 0, 40, 40, 640, 480)) return false;
    ShowWindow(true, true);
    uitest::Settle(150);
    return true;
  }
  CWkeWebkitUI* View() { return static_cast<CWkeWebkitUI*>(m_PaintManager.FindControl(u"ActiveXGPS_web")); }
  dui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
  bool SaveScreenshot(const std::string& path) { return webviewtest::SaveWindowScreenshot(m_hWnd, path); }

 protected:
  const char16_t* GetWindowClassName() const override { return u"MapTestWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override {
    return u"<Window size=\"640,480\"><VerticalLayout bkcolor=\"#FF202020\">"
           u"<WkeWebkitUI name=\"ActiveXGPS_web\" height=\"400\" />"
           u"<Label name=\"below\" height=\"80\" text=\"below\" />"
           u"</VerticalLayout></Window>";
  }
  dui::CControlUI* CreateControl(const char16_t* name) override {
    return std::u16string_view(name) == u"WkeWebkitUI" ? new CWkeWebkitUI() : nullptr;
  }
};

// Waits until the page has loaded or failed.
int WaitForPage(CWkeWebkitUI* view, int timeoutMs = 30000) {
  uitest::WaitFor([view] { return view->PageState() != 2; }, timeoutMs);
  return view->PageState();
}

std::string MapState(CWkeWebkitUI* view) { return platform::Utf16ToUtf8(view->RunScript(u"kestraMapState()")); }

double JsonNumber(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\":(-?[0-9.e-]+)"))) return NAN;
  return std::stod(m[1]);
}

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(platform::ui::InitUiThread());
    ASSERT_NE(EngineLibrary(), nullptr) << dlerror();
    ASSERT_TRUE(LoadEngineWithout(""));
  }
  void SetUp() override {
    window_ = new MapWindow;
    ASSERT_TRUE(window_->Open());
    ASSERT_NE(window_->View(), nullptr);
    ASSERT_NE(window_->View()->GetView(), nullptr) << "the hosting window made its view";
  }
  void TearDown() override {
    if (window_->GetHWND()) platform::ui::DestroyWindow(window_->GetHWND());
    uitest::Settle(50);
    delete window_;
  }
  MapWindow* window_ = nullptr;
};

TEST_F(WebViewTest, RunScriptGivesTheResultAsText) {
  CWkeWebkitUI* view = window_->View();
  view->Load(u"file://" + platform::Utf8ToUtf16(kBin) + u"/maps/kestra_map.css");
  ASSERT_EQ(WaitForPage(view), 0);
  EXPECT_EQ(view->RunScript(u"6 * 7"), u"42");
  EXPECT_EQ(view->RunScript(u"'k' + 'm/h'"), u"km/h");
  EXPECT_EQ(view->RunScript(u"throw new Error('no')"), u"undefined");
  EXPECT_EQ(view->RunScript(u"undefinedFunction()"), u"undefined");
}

// A page that cannot load is reported as failed, and scripts sent to it
// return at once instead of waiting.
TEST_F(WebViewTest, FailedPageRunsNothing) {
  CWkeWebkitUI* view = window_->View();
  view->Load(u"file:///no/such/folder/page.html");
  ASSERT_EQ(WaitForPage(view), 1);
  webview::Wke().wkeSetScriptTimeout(view->GetView(), 60000);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(view->RunScript(u"setpos(3)"), u"undefined");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  view->Load(u"");
  EXPECT_EQ(view->PageState(), 1) << "an empty address has no page";
}

TEST_F(WebViewTest, HidingAndShowingFollowTheControl) {
  CWkeWebkitUI* view = window_->View();
  const platform::HWND host = view->GetHostWindow();
  ASSERT_TRUE(platform::ui::IsWindowVisible(host));
  view->SetVisible(false);
  uitest::Settle(100);
  EXPECT_FALSE(platform::ui::IsWindowVisible(host));
  view->SetVisible(true);
  uitest::Settle(100);
  EXPECT_TRUE(platform::ui::IsWindowVisible(host));
  // Shown again at the rectangle the layout last gave the control.
  const platform::RECT pos = view->GetPos(), client = platform::ui::GetClientRect(host);
  EXPECT_EQ(client.right, pos.right - pos.left);
  EXPECT_EQ(client.bottom, pos.bottom - pos.top);
  EXPECT_EQ(client.bottom, 400);
}

struct PageCase {
  int mapType;
  const char* page;
  const char* coordinates;
};

// Each shipped page, offline, through the player's presenter: the track
// has one point per fix, the marker sits on the fix given to setpos (back
// in WGS-84 whatever the page received) and hides on HidePos().
TEST_F(WebViewTest, ShippedPagesDrawTrackAndMarkerOffline) {
  const PageCase cases[] = {{0, "dovoriziri_4.html", "bd09"},
                            {1, "morvane_osm_5.html", "wgs84"},
                            {2, "GoogleMapView_key_5.htm", "shifted"}};
  TempFolder folder("webview_pages");
  std::vector<gps::GpsRecord> records;
  for (int i = 0; i < 12; ++i) records.push_back(Record(i, i == 7 ? 'V' : 'A', 22.5431 + i * 0.0002, 113.952 + i * 0.0003));
  std::string bytes;
  for (const auto& r : records) bytes += gpsfixture::RecordBytes(r);
  gpsfixture::WriteFile(folder.File("drive.gps"), bytes);
  gps::GpsTrack track;
  track.LoadGpsTrack(folder.File("drive.gps"), gps::QuietTrace);

  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.page);
    CWkeWebkitUI* view = window_->View();
    std::ofstream(folder.File("rerederiv.cfg")) << "[option]\nmap=" << c.mapType << "\nserver_a=file://" << kBin
                                                << "/maps/\nserver_b=file://" << kBin << "/maps/\ntiles=" << kNoTiles
                                                << "\n";
    gpsview::WebMapPage page(view);
    gpsview::CGpsPresenter presenter(&page, nullptr, nullptr);
    presenter.SetTrack(&track);
    presenter.InitMap(folder.File("rerederiv.cfg"));
    ASSERT_EQ(WaitForPage(view), 0) << platform::Utf16ToUtf8(presenter.mapUrl());
    presenter.StartMapTrack(0);
    std::string state = MapState(view);
    EXPECT_NE(state.find("\"coordinates\":\"" + std::string(c.coordinates) + "\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"entries\":12,\"points\":11"), std::string::npos) << state;
    EXPECT_NE(state.find("\"timer\":true"), std::string::npos) << state;

    presenter.StopMapTimer();
    presenter.ShowGpsAt(4);
    uitest::Settle(1500);  // the page's own timer would have moved the marker by now
    state = MapState(view);
    EXPECT_EQ(JsonNumber(state, "position"), 4) << state;
    const std::regex marker("\"marker\":\\[([-0-9.e]+),([-0-9.e]+)\\]");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(state, m, marker)) << state;
    EXPECT_NEAR(std::stod(m[1]), records[4].latitude, 1e-7) << state;
    EXPECT_NEAR(std::stod(m[2]), records[4].longitude, 1e-7) << state;

    presenter.ShowGpsAt(7);  // no fix: setpos, then HidePos()
    EXPECT_NE(MapState(view).find("\"marker\":null"), std::string::npos);

    uitest::WaitFor([&] { return MapState(view).find("\"tilesUnavailable\":true") != std::string::npos; }, 10000);
    state = MapState(view);
    EXPECT_NE(state.find("\"tilesUnavailable\":true"), std::string::npos) << state;
    EXPECT_GT(JsonNumber(state, "gridLines"), 2) << state;
    presenter.ShowGpsAt(9);
    EXPECT_TRUE(window_->SaveScreenshot(kScreenshots + "map_page_" + std::to_string(c.mapType) + ".png"));
  }
}

// The loopback tile server (tile_server.py): every tile it serves is one
// sand-coloured picture with a dark road across it.
class TileServer {
 public:
  static constexpr uint32_t kSand = 0xF2D08C;
  explicit TileServer(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    cairo_t* cr = cairo_create(tile);
    cairo_set_source_rgb(cr, 0xF2 / 255.0, 0xD0 / 255.0, 0x8C / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, 0, 120, 256, 16);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(tile, (folder_ + "/tile.png").c_str());
    cairo_surface_destroy(tile);
    pid_ = fork();
    if (pid_ == 0) {
      const std::string script = std::string(KESTRA_SOURCE_DIR) + "/tests/player/webview/tile_server.py";
      execlp("python3", "python3", script.c_str(), (folder_ + "/tile.png").c_str(), Log().c_str(),
             (folder_ + "/port").c_str(), nullptr);
      _exit(127);
    }
    uitest::WaitFor([&] { return std::filesystem::exists(folder_ + "/port"); }, 10000);
    std::ifstream(folder_ + "/port") >> port_;
  }
  ~TileServer() {
    if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/{z}/{x}/{y}.png"; }
  std::string Log() const { return folder_ + "/requests.log"; }
  std::string Requests() const {
    std::ifstream in(Log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The share of a screenshot's pixels near `rgb`.
double ShareOfColour(const std::string& png, uint32_t rgb) {
  cairo_surface_t* picture = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) return 0;
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const unsigned char* data = cairo_image_surface_get_data(picture);
  long near = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      int distance = 0;
      for (int shift : {16, 8, 0}) distance += std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF));
      near += distance < 24;
    }
  }
  cairo_surface_destroy(picture);
  return double(near) / (double(width) * height);
}

// Twelve seconds of fixes moving north-east, as a sidecar file in
// `folder`, loaded into `track`.
void LoadTwelveFixes(const TempFolder& folder, gps::GpsTrack* track) {
  std::string bytes;
  for (int i = 0; i < 12; ++i) bytes += gpsfixture::RecordBytes(Record(i, 'A', 22.5431 + i * 0.0002, 113.952 + i * 0.0003));
  gpsfixture::WriteFile(folder.File("drive.gps"), bytes);
  track->LoadGpsTrack(folder.File("drive.gps"), gps::QuietTrace);
}

// The map page with its tiles from a server that answers (a loopback one),
// with tiles turned off, and with a server that does not answer: tiles
// and their credits in the first case only, the track in all three, and
// the page's texts in the user's language.
TEST_F(WebViewTest, TilesWhereAServerAnswersAndTheTrackWithoutThem) {
  TempFolder folder("webview_tiles");
  TileServer server(folder.File("server"));
  ASSERT_GT(server.port(), 0) << "the tile server did not start";
  gps::GpsTrack track;
  LoadTwelveFixes(folder, &track);
  const gpsview::MapTexts texts{"地图图块不可用", "© OpenStreetMap 贡献者"};

  const struct {
    const char* name;
    std::string tiles;
    bool tilesShown;
  } cases[] = {{"loopback", server.Address(), true}, {"none", "none", false}, {"unanswered", kNoTiles, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWkeWebkitUI* view = window_->View();
    std::ofstream(folder.File("rerederiv.cfg"))
        << "[option]\nmap=1\nserver_b=file://" << kBin << "/maps/\ntiles=" << c.tiles << "\n";
    gpsview::WebMapPage page(view);
    gpsview::CGpsPresenter presenter(&page, nullptr, nullptr);
    presenter.SetTrack(&track);
    const size_t requestsBefore = server.Requests().size();
    presenter.InitMap(folder.File("rerederiv.cfg"), texts);
    ASSERT_EQ(WaitForPage(view), 0);
    presenter.StartMapTrack(0);
    std::string state;
    uitest::WaitFor([&] {
      state = MapState(view);
      if (c.tilesShown) return JsonNumber(state, "tilesLoaded") >= 4;
      return c.tiles == "none" || state.find("\"tilesUnavailable\":true") != std::string::npos;
    }, 15000);
    uitest::Settle(1000);  // the rest of the tiles in view
    state = MapState(view);
    EXPECT_NE(state.find("\"entries\":12,\"points\":12"), std::string::npos) << "the track is drawn: " << state;
    const std::string shot = kScreenshots + "map_tiles_" + c.name + ".png";
    ASSERT_TRUE(window_->SaveScreenshot(shot));
    if (c.tilesShown) {
      EXPECT_GT(ShareOfColour(shot, TileServer::kSand), 0.6) << "tiles cover the map";
      EXPECT_EQ(JsonNumber(state, "gridLines"), 0) << "no grid over the streets: " << state;
      EXPECT_NE(state.find("© OpenStreetMap 贡献者"), std::string::npos) << "the tiles' credits: " << state;
      // Tile servers ask an application to name itself.
      const std::string requests = server.Requests();
      EXPECT_NE(requests.find("\tKestraGo/"), std::string::npos) << requests;
    } else {
      EXPECT_LT(ShareOfColour(shot, TileServer::kSand), 0.01);
      EXPECT_GT(JsonNumber(state, "gridLines"), 2) << "a grid to read the track by: " << state;
      EXPECT_EQ(server.Requests().size(), requestsBefore) << "no tile asked for";
    }
    const bool unavailable = state.find("\"tilesUnavailable\":true") != std::string::npos;
    EXPECT_EQ(unavailable, c.tiles == kNoTiles) << state;
    EXPECT_NE(state.find("\"notice\":\"地图图块不可用\""), std::string::npos) << state;
    EXPECT_EQ(state.find("OpenStreetMap") != std::string::npos, c.tiles != "none")
        << "credits only with tiles: " << state;
  }
}

// A right click on the map opens no menu of the web engine's own (its
// Reload would wipe the track), and the track stays.
TEST_F(WebViewTest, ARightClickOnTheMapOpensNoMenu) {
  TempFolder folder("webview_menu");
  gps::GpsTrack track;
  LoadTwelveFixes(folder, &track);
  std::ofstream(folder.File("rerederiv.cfg")) << "[option]\nmap=1\nserver_b=file://" << kBin << "/maps/\ntiles=none\n";
  CWkeWebkitUI* view = window_->View();
  gpsview::WebMapPage page(view);
  gpsview::CGpsPresenter presenter(&page, nullptr, nullptr);
  presenter.SetTrack(&track);
  presenter.InitMap(folder.File("rerederiv.cfg"));
  ASSERT_EQ(WaitForPage(view), 0);
  presenter.StartMapTrack(0);
  ASSERT_NE(MapState(view).find("\"entries\":12"), std::string::npos);

  const auto menuShown = [] {
    bool shown = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
      shown = shown || (gtk_widget_get_visible(GTK_WIDGET(w->data)) && child && GTK_IS_MENU(child));
    }
    g_list_free(windows);
    return shown;
  };
  const platform::RECT pos = view->GetPos();
  const platform::POINT at =
      platform::ui::ClientToScreen(window_->GetHWND(), {(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  uitest::MoveTo(at.x, at.y);
  uitest::Settle(100);
  uitest::Xdotool("click 3");
  const bool shown = uitest::WaitFor(menuShown, 1500);
  if (shown) {
    EXPECT_TRUE(window_->SaveScreenshot(kScreenshots + "map_context_menu.png"));
    uitest::Xdotool("key Escape");
  }
  EXPECT_FALSE(shown) << "the web engine's menu opened";
  EXPECT_NE(MapState(view).find("\"entries\":12"), std::string::npos) << "the track stays";
}

// The table: a name the library lacks gives one message box with that name
// and leaves its slot empty; without wkeInitializeEx there is no engine.
TEST(WebEngineTableTest, MissingNamesAreReportedOnce) {
  ASSERT_TRUE(platform::ui::InitUiThread());
  ASSERT_NE(EngineLibrary(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadEngineWithout("wkeGetCaret"));
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("wkeGetCaret"), std::string::npos) << messages;
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  EXPECT_EQ(webview::Wke().wkeGetCaret, nullptr);
  EXPECT_NE(webview::Wke().wkeRunJSW, nullptr);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadEngineWithout("wkeInitializeEx"));
  messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("wkeInitializeEx"), std::string::npos) << messages;
  EXPECT_EQ(webview::Wke().wkeRunJSW, nullptr) << "no engine, no slots";
  {
    // The control copes with an empty table: no view, nothing called.
    MapWindow window;
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.View()->GetView(), nullptr);
    EXPECT_EQ(window.View()->RunScript(u"1"), u"");
    EXPECT_EQ(window.View()->PageState(), 2);
    platform::ui::DestroyWindow(window.GetHWND());
  }
  ASSERT_TRUE(LoadEngineWithout(""));
}

}  // namespace

namespace {

// Last in the program: a script that never ends gives up at the view's time
// limit instead of holding the UI thread (the view is then spent).
TEST_F(WebViewTest, EndlessScriptGivesUpAtTheTimeLimit) {
  CWkeWebkitUI* view = window_->View();
  view->Load(u"file://" + platform::Utf8ToUtf16(kBin) + u"/maps/kestra_map.css");
  ASSERT_EQ(WaitForPage(view), 0);
  webview::Wke().wkeSetScriptTimeout(view->GetView(), 500);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(view->RunScript(u"while (true) {}"), u"undefined");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

}  // namespace
