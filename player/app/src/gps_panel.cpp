/*
 * Ties the open recording's GPS track to the map page, the presenter, the speed panel and the
 * G-sensor chart. InitMap builds a presenter over a page (a web page when the engine loaded and a
 * web view exists, else NoMapPage), the panel and the chart, and hands it the address of m_track,
 * so each track later assigned into m_track is the one it shows. LoadGpsTrack reads tracks on
 * worker threads. A GLib timeout polls them on the UI thread, takes the newest and replays a
 * playback start that arrived while it was read.
 */
#include "gps_panel.h"

#include <chrono>
#include <utility>

#include "dui/wnd_host.h"
#include "gpsview/export_track.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "playback/sdl_av_player.h"
#include "webview/wke_api.h"

namespace player {
namespace {

// Set by StartWebEngine and read by InitMap and StopWebEngine, so the engine is shut down only
// after a successful load.
bool g_webEngineLoaded = false;

constexpr guint kLoadPollMs = 20;  // while a track is read

// Without the web engine there is no page to wait for and none to script:
// the speed label, the compass and the chart still follow the track.
class NoMapPage final : public gpsview::IMapPage {
 public:
  void Load(const std::u16string&) override {}
  std::u16string RunScript(const std::u16string&) override { return {}; }
  int PageState() override { return 0; }
};

}  // namespace

bool GpsPanel::StartWebEngine() { return g_webEngineLoaded = webview::LoadWebEngine(); }

void GpsPanel::StopWebEngine() {
  if (g_webEngineLoaded) webview::ShutdownWebEngine();
  g_webEngineLoaded = false;
}

void GpsPanel::RegisterChartWindowClass() { chart::CLineChartCtrl::RegisterWindowClass(); }

// Kept as a raw pointer so that InitMap can build the web map page on it; if the skin never asks
// for the view it stays null and the map is NoMapPage.
dui::CControlUI* GpsPanel::NewWebView() {
  m_webView = new webview::CWkeWebkitUI();
  return m_webView;
}

// The chart's window is created as a child of paintWindow and attached to a new CWndUI, which the
// caller places in the skin.
dui::CControlUI* GpsPanel::NewChartHost(platform::HWND paintWindow) {
  auto* host = new dui::CWndUI();
  host->Attach(m_chart.CreateChartWindow(paintWindow));
  return host;
}

void GpsPanel::InitMap(dui::CPaintManagerUI* manager, CSDLAVPlayer* player, const services::LanguageClient& lang) {
  m_manager = manager;
  m_player = player;
  m_lang = &lang;
  if (dui::CControlUI* view = manager->FindControl(u"gpsview")) view->SetVisible(false);
  if (g_webEngineLoaded && m_webView) {
    m_page = std::make_unique<gpsview::WebMapPage>(m_webView);
  } else {
    m_page = std::make_unique<NoMapPage>();
  }
  m_panel = std::make_unique<gpsview::DuiGpsPanel>(manager);
  // All four pointers handed to the presenter point at members of this object, and m_presenter is
  // destroyed with them.
  m_presenter = std::make_unique<gpsview::CGpsPresenter>(m_page.get(), m_panel.get(), &m_chart);
  m_presenter->SetTrack(&m_track);
  m_presenter->SetSpeedUnit(gps::UserSpeedUnit());
  m_chart.SetHarshThreshold(chart::ReadHarshThreshold(platform::ProgramFolderFile("dozured.cfg")));
  // A click on the chart seeks through OnChartClicked, which does nothing unless the player is
  // playing.
  m_chart.SetSeekHandler([this](int32_t second) { OnChartClicked(second); });
  const gpsview::MapTexts texts{platform::Utf16ToUtf8(lang.Text(services::kTextTilesUnavailable)),
                                platform::Utf16ToUtf8(lang.Text(services::kTextTileCredits))};
  m_presenter->InitMap(platform::ProgramFolderFile("rerederiv.cfg"), texts);
}

GpsPanel::~GpsPanel() {
  // A pending poll would call PollLoads with this object gone, so its source is removed first.
  if (m_loadPoll) g_source_remove(m_loadPoll);
}

void GpsPanel::LoadGpsTrack(const std::string& path, std::function<void(bool hasFix)> loaded) {
  // The old track, its events and any deferred start are dropped at once, so the panel shows an
  // empty track until the read ends. Replacing m_loaded means the load that was current before
  // never calls its caller back; it stays in m_loads as an older load.
  m_track.Clear();
  m_events.clear();
  m_harshSeconds.clear();
  m_startPending = false;
  m_loaded = std::move(loaded);
  m_loadingCurrent = true;
  m_loads.push_back(std::async(std::launch::async, [path] {
    gps::GpsTrack track;
    track.LoadGpsTrack(path);
    return track;
  }));
  // m_loadPoll is nonzero while a poll runs, so one timeout serves every load under way; PollLoads
  // sets it back to 0 when it removes itself.
  if (!m_loadPoll) m_loadPoll = g_timeout_add(kLoadPollMs, &GpsPanel::PollLoads, this);
}

gboolean GpsPanel::PollLoads(gpointer self) {
  auto* panel = static_cast<GpsPanel*>(self);
  std::vector<std::future<gps::GpsTrack>>& loads = panel->m_loads;
  const auto ready = [](const std::future<gps::GpsTrack>& load) {
    return load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // While m_loadingCurrent, the last future is the current load; TakeLoadedTrack pops it and
  // clears the flag, so everything left is older.
  if (panel->m_loadingCurrent && ready(loads.back())) panel->TakeLoadedTrack();
  // Older loads go once they end, without a wait.
  const size_t older = panel->m_loadingCurrent ? loads.size() - 1 : loads.size();
  // Walks backward so that an erase does not shift the entries still to check: with loads A, B, C
  // and C current and unfinished, older is 2 and i visits 1 (B) then 0 (A).
  for (size_t i = older; i-- > 0;) {
    if (ready(loads[i])) loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The timeout keeps running while any load, current or older, is unfinished.
  if (!loads.empty()) return G_SOURCE_CONTINUE;
  panel->m_loadPoll = 0;
  return G_SOURCE_REMOVE;
}

void GpsPanel::TakeLoadedTrack() {
  m_track = m_loads.back().get();
  m_loads.pop_back();
  m_loadingCurrent = false;
  // m_loaded is emptied before it runs, so it runs once. If it starts another load, that load sets
  // its own m_loaded and clears m_startPending, and the deferred start below is skipped.
  if (m_loaded) std::exchange(m_loaded, nullptr)(m_track.hasFix());
  if (std::exchange(m_startPending, false)) StartPresenting(m_pendingDuration);
}

void GpsPanel::ShowGpsAt(int64_t second) {
  // Seconds outside 0..INT32_MAX are ignored rather than cast.
  if (m_presenter && second >= 0 && second <= INT32_MAX) m_presenter->ShowGpsAt(static_cast<uint32_t>(second));
}

void GpsPanel::StartMapTrack(int64_t second) {
  if (m_presenter && second >= 0 && second <= INT32_MAX) m_presenter->StartMapTrack(static_cast<int>(second));
}

void GpsPanel::StopMapTimer() {
  if (m_presenter) m_presenter->StopMapTimer();
}

void GpsPanel::OnPlaybackStarted(int64_t durationSeconds) {
  // Playback can come up before the read ends; the duration is kept and StartPresenting runs from
  // TakeLoadedTrack instead.
  if (IsLoading()) {
    m_startPending = true;
    m_pendingDuration = durationSeconds;
    return;
  }
  StartPresenting(durationSeconds);
}

void GpsPanel::StartPresenting(int64_t durationSeconds) {
  // One record per second, and one more for a last part second.
  if (durationSeconds > 0 && durationSeconds < gps::kMaxGpsRecords) m_track.KeepFirst(uint32_t(durationSeconds) + 2);
  StartMapTrack(0);
  // The chart takes a track with a fix only (it keeps an older one's
  // samples otherwise, hidden with its panel).
  if (m_track.hasFix()) {
    // Without a fix, m_harshSeconds and m_events keep what they hold, which after LoadGpsTrack is
    // nothing.
    m_harshSeconds = m_chart.harshSeconds();
    m_events = gps::FindHarshEvents(m_chart.samples(), m_chart.harshThreshold());
  }
  if (m_onTrackShown) m_onTrackShown();
  // The G-sensor panel repaints only once InitMap has set the manager and the skin has that
  // control.
  if (dui::CControlUI* panel = m_manager ? m_manager->FindControl(u"gsensor_panel") : nullptr) panel->Invalidate();
}

void GpsPanel::ResetSpeed() {
  if (m_presenter) m_presenter->ResetSpeed();
}

void GpsPanel::SwitchSpeedUnit() {
  if (!m_presenter) return;
  const gps::SpeedUnit unit = gps::OtherSpeedUnit(m_presenter->speedUnit());
  m_presenter->SetSpeedUnit(unit);
  const std::string setting = gps::SpeedUnitSettingFile();
  // A failed write only traces: the new unit stays shown for this run.
  if (!gps::WriteSpeedUnit(setting, unit)) platform::DebugTrace("cannot keep the speed unit in %s", setting.c_str());
}

gps::SpeedUnit GpsPanel::speedUnit() const {
  // Before InitMap there is no presenter, and km/h is reported.
  return m_presenter ? m_presenter->speedUnit() : gps::SpeedUnit::kKmh;
}

void GpsPanel::SeekSlider(int sliderValue, const std::function<void(int)>& seekPermille) {
  if (!m_presenter || !m_player) return;
  m_presenter->Seek(sliderValue, m_player->GetDurationSeconds(), m_player->IsPaused(), seekPermille);
}

void GpsPanel::SeekToSecond(int64_t second) {
  // The presenter's callback ignores the value it is given and seeks the player to `second`
  // itself; nothing happens before InitMap or for a second outside 0..INT32_MAX.
  if (!m_presenter || !m_player || second < 0 || second > INT32_MAX) return;
  // The controller seeks to the very second, not to a permille of the
  // duration: on an hour's recording a permille is 3.6 s, and a permille
  // truncated down landed in the second before (second 11 of 12 s gave
  // permille 916, 10.99 s).
  m_presenter->SeekToSecond(static_cast<int>(second), m_player->GetDurationSeconds(), m_player->IsPaused(),
                            [this, second](int) { m_player->SeekSeconds(second); });
}

// A click on the chart while nothing plays has nothing to seek.
void GpsPanel::OnChartClicked(int32_t second) {
  if (!m_player || !m_player->IsPlayerPlaying()) return;
  SeekToSecond(second);
}

void GpsPanel::ExportTrack(platform::HWND owner, const std::string& recordingPath) const {
  gpsview::ExportTexts texts;
  if (m_lang) {
    // Each default is passed to Text along with its number; without a language client all four
    // defaults stay.
    texts.title = m_lang->Text(services::kTextExportTrack, texts.title);
    texts.noTrack = m_lang->Text(services::kTextNoTrackToExport, texts.noTrack);
    texts.fileType = m_lang->Text(services::kTextGpxTrack, texts.fileType);
    texts.notSaved = m_lang->Text(services::kTextTrackNotSaved, texts.notSaved);
  }
  gpsview::ExportTrack(owner, m_track, recordingPath, nullptr, texts);
}

}  // namespace player
