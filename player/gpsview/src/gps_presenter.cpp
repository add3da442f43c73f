/*
 * Drives the map page, the GPS panel and the G-sensor chart from the open track. InitMap must run
 * first: it fills m_config and m_mapUrl, and HasPage needs that address before any script goes to
 * the page, so earlier calls send the page nothing. Waits are bounded polls of the page state,
 * with passes of a replaceable UI pump between them so tests need no message loop. StartMapTrack
 * may rewrite the map type from the built track, and both seeks stop the page timer, move the
 * controller, restart the track and, while paused, stop the timer again.
 */
#include "gpsview/gps_presenter.h"

#include <algorithm>
#include <cctype>

#include "gps/gps_presentation.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/message_loop.h"

namespace gpsview {
namespace {

constexpr int kInitMapPolls = 11;
constexpr int kStartTrackPolls = 6;
// InitMap's 11 polls thus pump at most 20 passes between them, StartMapTrack's 6 polls at most 10.
constexpr int kPassesPerWait = 2;      // one wait step pumps two passes
constexpr int kPausedSeekPasses = 10;  // about half a second for the page to settle
// Any other state, such as 2, counts as still loading in WaitForPage.
constexpr int kPageLoaded = 0, kPageFailed = 1;

struct MapPage {
  const char* name;
  bool onServerA;
};
// Indexed by map type, so MapPageUrl checks the range 0..2 first; onServerA picks serverA or
// serverB as the page's folder.
constexpr MapPage kMapPages[] = {
    {"dovoriziri_4.html", true},        // 0: BD-09
    {"morvane_osm_5.html", false},      // 1: WGS-84
    {"GoogleMapView_key_5.htm", true},  // 2: fixed offset
};

// A missing key gives empty text; blanks around the value are trimmed.
std::string ProfileString(const char* key, const std::string& path) {
  char buffer[1024] = {};
  platform::GetPrivateProfileStringA("option", key, "", buffer, sizeof(buffer), path.c_str());
  return std::string(platform::TrimBlanks(buffer));
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// '%'-escapes everything but unreserved characters, for a query value.
std::string QueryEscaped(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte on UTF-8 text, so a non-ASCII character gives one escape per byte, and
  // unsigned char keeps isalnum away from negative values.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      // High four bits, then low four: '/' (0x2F) gives "%2F", ':' gives "%3A".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

MapConfig ReadMapConfig(const std::string& configPath) {
  MapConfig config;
  // An empty or non-numeric value is map type 0.
  config.mapType = platform::GetPrivateProfileIntA("option", "map", 0, configPath.c_str());
  config.serverA = ProfileString("server_a", configPath);
  config.serverB = ProfileString("server_b", configPath);
  config.tiles = ProfileString("tiles", configPath);
  // Only an absent or blank value falls back to the default tiles; "none" is passed on unchanged
  // for the page to handle.
  if (config.tiles.empty()) config.tiles = kDefaultTiles;
  return config;
}

std::string BundledPagesFolder() { return "file://" + platform::ProgramFolder() + "maps/"; }

std::u16string MapPageUrl(const MapConfig& config, const MapTexts& texts) {
  // A type outside 0..2 gets an empty address, which keeps HasPage false, so no script ever runs.
  if (config.mapType < 0 || config.mapType > 2) return {};
  const MapPage& page = kMapPages[config.mapType];
  const std::string& server = page.onServerA ? config.serverA : config.serverB;
  std::string url = (server.empty() ? BundledPagesFolder() : WithSlash(server)) + page.name;
  // The first non-empty value is preceded by '?', later ones by '&'; empty values are left out
  // entirely.
  char separator = '?';
  const auto addValue = [&](const char* key, const std::string& value) {
    if (value.empty()) return;
    url += separator + std::string(key) + "=" + QueryEscaped(value);
    separator = '&';
  };
  addValue("tiles", config.tiles);
  addValue("notice", texts.tilesUnavailable);
  addValue("credit", texts.tileCredits);
  return platform::Utf8ToUtf16(url);
}

int64_t SeekStartSecond(int64_t durationSeconds, int sliderValue) {
  // For a 600 s recording, slider 999 gives 600 * 1000 / 1000 = 600 and slider 0 gives 600 / 1000
  // = 0; the +1 matches the permille Seek hands the controller.
  return durationSeconds * (int64_t(sliderValue) + 1) / 1000;
}

CGpsPresenter::CGpsPresenter(IMapPage* page, IGpsPanel* panel, chart::CLineChartCtrl* chart)
    : m_page(page), m_panel(panel), m_chart(chart), m_pumpPass([] { platform::ui::PumpMessages(1); }) {}

void CGpsPresenter::Pump(int passes) {
  for (int i = 0; i < passes; ++i) m_pumpPass();
}

// A map type without a page (no address) has no functions to call.
bool CGpsPresenter::HasPage() const { return m_page && !m_mapUrl.empty(); }

void CGpsPresenter::Run(const std::string& script) {
  if (HasPage()) m_page->RunScript(platform::Utf8ToUtf16(script));
}

int CGpsPresenter::WaitForPage(int polls) {
  int state = 2;
  for (int poll = 0; poll < polls; ++poll) {
    // Without a page the wait ends at once as failed.
    state = m_page ? m_page->PageState() : kPageFailed;
    platform::DebugTrace("return %d\n", state);
    if (state == kPageLoaded || state == kPageFailed) break;
    // No pumping after the last poll: the wait is bounded by the polls.
    if (poll + 1 < polls) Pump(kPassesPerWait);
  }
  // Gives 2 when polls is 0 or the page is still loading after the last poll.
  return state;
}

void CGpsPresenter::InitMap(const std::string& configPath, const MapTexts& texts) {
  m_config = ReadMapConfig(configPath);
  m_mapUrl = MapPageUrl(m_config, texts);
  // Config and address are kept even without a page, so mapType() and mapUrl() still report them.
  if (!m_page) return;
  m_page->Load(m_mapUrl);
  // The result is unused: StartMapTrack waits again and handles a failed page there.
  WaitForPage(kInitMapPolls);
}

void CGpsPresenter::ShowGpsAt(uint32_t second) {
  // The chart moves to the second even when the track holds no record for it.
  if (m_chart) m_chart->ShowSecond(static_cast<int32_t>(second));
  gps::GpsRecord record;
  // A nonzero result leaves labels, compass and marker as they were.
  if (!m_track || m_track->GetGpsRecord(second, &record) != 0) return;
  const gps::GpsTickView view = gps::ViewOfRecord(record, m_speedUnit);
  // Only records that produced a speed text update m_lastSpeed, which SetSpeedUnit redraws in the
  // new unit.
  if (view.speedText) m_lastSpeed = record.speed;
  if (m_panel) {
    if (view.speedText) m_panel->SetSpeedText(platform::Utf8ToUtf16(*view.speedText));
    m_panel->SetCompassPicture(platform::Utf8ToUtf16(view.compassPicture));
    m_panel->SetTimeText(platform::Utf8ToUtf16(view.timeText));
  }
  Run(gps::SetPosScript(static_cast<int>(second)));
  // The position is set first and then hidden, so the marker's place still follows the second.
  if (view.hideMarker) Run("HidePos()");
}

void CGpsPresenter::SetSpeedUnit(gps::SpeedUnit unit) {
  m_speedUnit = unit;
  if (m_panel) m_panel->SetSpeedText(platform::Utf8ToUtf16(gps::FormatSpeed(m_lastSpeed, unit)));
}

void CGpsPresenter::ResetSpeed() {
  m_lastSpeed = 0;
  if (m_panel) m_panel->SetSpeedText(platform::Utf8ToUtf16(gps::FormatSpeed(0, m_speedUnit)));
}

void CGpsPresenter::StartMapTrack(int startSecond) {
  // A page that failed to load gets nothing; one still loading after the
  // polls gets the track anyway. The chart does not depend on the page: it
  // fills whatever the map does.
  const bool toPage = HasPage() && WaitForPage(kStartTrackPolls) != kPageFailed;
  // Returning here skips ClearSamples, so without a track or fix the chart keeps its old samples
  // and the page gets no Stop().
  if (!m_track || !m_track->hasFix()) return;
  if (toPage) {
    Run("Stop()");
    const std::string startPos = gps::SetStartPosScript(startSecond);
    platform::DebugTrace("%s\n", startPos.c_str());
    Run(startPos);
  }
  // Cleared before building, so a track BuildMapTrack rejects leaves the chart empty instead of
  // showing old samples.
  if (m_chart) m_chart->ClearSamples();
  const std::optional<gps::MapTrack> track = gps::BuildMapTrack(m_track->records(), m_config.mapType);
  if (!track) return;
  m_config.mapType = track->mapType;  // a type other than 0 and 1 becomes 2
  // The page receives the start position before the points.
  if (toPage) Run(gps::StartScript(track->points));
  if (!m_chart) return;
  for (const gps::GSensorSample& s : track->gsensor) m_chart->AddSample(s.x, s.y, s.z);
  // The curve is computed once after all samples, then the whole chart is redrawn.
  m_chart->ComputeCurve();
  m_chart->InvalidateAll();
}

void CGpsPresenter::StopMapTimer() { Run("window.clearInterval(timer);"); }

void CGpsPresenter::Seek(int sliderValue, int64_t durationSeconds, bool paused,
                         const std::function<void(int)>& seekPermille) {
  StopMapTimer();
  // The controller gets value + 1 permille: slider 499 seeks to 500, and a 600 s recording
  // restarts its track at 600 * 500 / 1000 = 300 s.
  if (seekPermille) seekPermille(sliderValue + 1);
  RestartAfterSeek(static_cast<int>(SeekStartSecond(durationSeconds, sliderValue)), paused);
}

void CGpsPresenter::SeekToSecond(int second, int64_t durationSeconds, bool paused,
                                 const std::function<void(int)>& seekPermille) {
  // The check keeps the permille division below from dividing by zero; a negative second does
  // nothing either.
  if (durationSeconds <= 0 || second < 0) return;
  StopMapTimer();
  // Second 150 of 600 gives 250 permille; a second past the end is held at 1000.
  if (seekPermille) seekPermille(static_cast<int>(std::min<int64_t>(1000, int64_t(second) * 1000 / durationSeconds)));
  RestartAfterSeek(second, paused);
}

void CGpsPresenter::RestartAfterSeek(int startSecond, bool paused) {
  StartMapTrack(startSecond);
  if (!paused) return;
  // Let the page take the new track, then stand still again.
  Pump(kPausedSeekPasses);
  StopMapTimer();
}

}  // namespace gpsview
