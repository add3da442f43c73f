/*
 * Builds and runs the player's main window. CreateControl makes the skin's custom controls.
 * InitWindow then wires the texts, the GPS panel, the sliders and the player's callbacks, and the
 * destructor writes the playlist. Clicks pass through four OnClick* routers in turn, each
 * answering for its own button names; other notifications go through Notify. Window messages go
 * through HandleMessage and OnOwnMessage, which also get the timers and the messages posted from
 * the player's threads. Playlist changes arm a timer so that they are written in batches, and a
 * requested close waits until no modal or nested loop runs.
 */
#include "main_frame.h"
#include "shortcuts_wnd.h"

#include <utility>

#include "controls/window_size.h"
#include "convert/translate_wnd.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/screen.h"
#include "platform/ui/termination.h"
#include "platform/ui/timers.h"
#include "playback/video_window.h"
#include "platform/ui/window.h"
#include "playlist/playlist_store.h"
#include "services/launcher.h"
#include "services/update_schedule.h"

namespace player {

using dui::CControlUI;
using dui::CDuiString;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

void CVideoHostUI::SetPos(platform::RECT rc, bool needInvalidate) {
  CWndUI::SetPos(rc, needInvalidate);
  // Each layout pass tells the player the host's new size, right minus left by bottom minus top,
  // so the video follows the skin.
  m_player->SetVideoSize(rc.right - rc.left, rc.bottom - rc.top);
}

CDuiFrameWnd::CDuiFrameWnd() : CXMLWnd(u"Orvixview.xml"), m_playlistWriter(playlist::WritableDataFolder()) {
  playlist::LoadPlayMode(&m_model);
  // The stored playlist is read on another thread while the window is built; m_storedList holds
  // the pending read. The play mode is loaded before the change listener is set, so loading it
  // arms no save through that listener.
  m_storedList = std::async(std::launch::async, &playlist::LoadStoredList);
  m_model.SetChangeListener([this](playlist::PlaylistModel::Change change) { OnPlaylistChanged(change); });
}

CDuiFrameWnd::~CDuiFrameWnd() {
  if (m_shortcuts) {
    // The shortcuts window is told to forget its owner before it is destroyed.
    m_shortcuts->ForgetOwner();
    platform::ui::DestroyWindow(m_shortcuts->GetHWND());  // which deletes it
  }
  // The listing source is removed so that it cannot run after this object is gone.
  if (m_listingSource) g_source_remove(m_listingSource);
  StoredListArrived(true);  // what is written next holds it
  // The published language is withdrawn only when it is this window's member, which is about to be
  // destroyed.
  if (services::ProcessLanguage() == &m_lang) services::PublishLanguage(nullptr);
  // Both files are written whatever the change flags say, so changes made without a live window,
  // or after the last save timer, are kept too.
  m_playlistWriter.WriteMode(playlist::ModeFileBytes(m_model));
  m_playlistWriter.WriteList(playlist::ListFileText(m_model));
  if (!m_playlistWriter.Flush()) platform::DebugTrace("cannot write the playlist files");
  m_player.WaitIdle(-1);
  DestroyRetiredVideoWindows();
}

void CDuiFrameWnd::SetVisible(const char16_t* name, bool visible) {
  if (CControlUI* control = Find(name)) control->SetVisible(visible);
}

void CDuiFrameWnd::SetEnabled(const char16_t* name, bool enabled) {
  if (CControlUI* control = Find(name)) control->SetEnabled(enabled);
}

// -- building

CControlUI* CDuiFrameWnd::NewVideoHost() {
  m_videoHost = new CVideoHostUI(&m_player);
  // The video window is a child of the main window; CVideoHostUI keeps the player so that each
  // layout resizes the video.
  m_videoHost->Attach(CreateVideoWindow(m_hWnd));
  return m_videoHost;
}

CControlUI* CDuiFrameWnd::NewChartHost() {
  CControlUI* host = m_gps.NewChartHost(m_hWnd);
  // The chart's handle is kept so that a playback start can invalidate it.
  m_chartWnd = m_gps.chartWindow();
  return host;
}

CControlUI* CDuiFrameWnd::CreateControl(const char16_t* className) {
  const CDuiString name(className);
  auto build = [&](const char16_t* file) {
    dui::CDialogBuilder builder;
    // Sub-skins are built with this window as the builder's callback, so custom classes inside
    // them come back through CreateControl too.
    return builder.Create(file, &m_PaintManager, this);
  };
  if (name.CompareNoCase(u"Caption") == 0) return build(u"Caption.xml");
  if (name.CompareNoCase(u"PlayPanel") == 0) return build(u"PlayPanel.xml");
  if (name.CompareNoCase(u"Playlist") == 0) return build(u"Playlist.xml");
  if (name.CompareNoCase(u"WndMediaDisplay") == 0) return NewVideoHost();
  if (name.CompareNoCase(u"WkeWebkitUI") == 0) return m_gps.NewWebView();
  if (name.CompareNoCase(u"MySlider") == 0) return m_seekSlider = new controls::MySlider(m_hWnd);
  if (name.CompareNoCase(u"LineCharUI") == 0) return NewChartHost();
  // Class names compare case-insensitively; any other name gets null.
  return nullptr;
}

void CDuiFrameWnd::InitWindow() {
  SetIcon(kIconResourceId);
  SizeForMonitor(platform::ui::MonitorWidthOf(m_hWnd));
  platform::ui::GetWindowPlacement(m_hWnd, &m_savedPlacement);
  // The texts first: the map page takes its own from the language file.
  ApplyLanguage();
  m_gps.InitMap(&m_PaintManager, &m_player, m_lang);
  m_gps.SetTrackShownHandler([this] { ShowEventMarks(); });
  auto* volume = Find(u"sliderVol");
  m_timeLabel = Find(u"labelPlayTime");
  m_pathLabel = Find(u"Label_PlayPath");
  m_gsensorPanel = Find(u"gsensor_panel");
  // Without the volume slider, the seek slider or the time label, the window stays up but unwired:
  // no player callbacks, no update check, no duration probe and no stored entries listed.
  if (!volume || !m_seekSlider || !m_timeLabel) return;
  if (m_seekSlider) m_seekSlider->SetOwner(m_hWnd);
  volume->OnNotify += dui::MakeDelegate(this, &CDuiFrameWnd::OnVolume);
  m_seekSlider->OnNotify += dui::MakeDelegate(this, &CDuiFrameWnd::OnSeek);
  ConnectPlayer();
  CheckUpdateSchedule();
  StartDurationProbe();
  StartListingStoredEntries();
  ShowDisplay(false);
}

// The callbacks are connected whatever the video window: when the skin's
// host holds no live window at start, the first play request makes one,
// and playback must still report its start and end.
void CDuiFrameWnd::ConnectPlayer() {
  if (m_videoHost && platform::IsWindow(m_videoHost->GetHWND())) m_player.SetVideoWindow(m_videoHost->GetHWND());
  m_player.SetOwnerWindow(m_hWnd);
  // The callbacks run on the controller's and the engine's threads: post only.
  auto postToParent = [](CSDLAVPlayer* player, UINT message) {
    // Started and finished are posted to the video window's parent, looked up at each call, and
    // dropped when the video window or its parent is gone.
    const platform::HWND video = player->GetVideoWindow();
    const platform::HWND parent = platform::GetParent(video);
    if (platform::IsWindow(video) && platform::IsWindow(parent)) platform::PostMessage(parent, message, 0, 0);
  };
  m_player.SetStartedCallback([postToParent](CSDLAVPlayer* p) { postToParent(p, kMsgPlaybackStarted); });
  m_player.SetSecondCallback([](CSDLAVPlayer*) {});
  m_player.SetFinishedCallback([postToParent](CSDLAVPlayer* p) { postToParent(p, kMsgPlaybackFinished); });
  // The handle is copied so that the failure callbacks never read this object from the engine's
  // threads.
  const platform::HWND self = m_hWnd;
  m_player.SetFailureCallback([self](CSDLAVPlayer*, int code) {
    platform::PostMessage(self, kMsgEngineFailure, static_cast<WPARAM>(code), 0);
  });
  m_player.SetCannotPlayCallback([self](CSDLAVPlayer*) { platform::PostMessage(self, kMsgCannotPlay, 0, 0); });
}

void CDuiFrameWnd::ApplyLanguage() {
  // Without a language file, tooltips, the playlist header and the export button keep the skin's
  // texts.
  if (m_lang.Load()) {
    services::PublishLanguage(&m_lang);
    for (const services::TooltipText& tip : services::TooltipTable()) {
      if (CControlUI* control = Find(tip.control)) control->SetToolTip(m_lang.Text(tip.number));
    }
    if (auto* header = static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"))) {
      // The skin's current text is passed with each number as the fallback.
      header->SetItemText(m_lang.Text(services::kTextPlaylistHeader, header->GetItemText().str()));
    }
    if (CControlUI* right = Find(u"rightbtn")) right->SetToolTip(m_lang.Text(services::kTextFacingRight));
    const std::pair<const char16_t*, int> newTips[] = {{u"speed_cur_lab", services::kTextSpeedUnitTip},
                                                       {u"btnPrevEvent", services::kTextPreviousEvent},
                                                       {u"btnNextEvent", services::kTextNextEvent}};
    for (const auto& [name, number] : newTips) {
      if (CControlUI* control = Find(name)) control->SetToolTip(m_lang.Text(number, control->GetToolTip().str()));
    }
    if (CControlUI* exportButton = Find(u"btnExportTrack")) {
      exportButton->SetText(m_lang.Text(services::kTextExportTrackButton, exportButton->GetText().str()));
    }
  }
  if (CControlUI* title = Find(u"btnTitle")) {
    title->SetText(m_lang.Text(services::kTextTitle, title->GetText().str()));
    // A version from the language file replaces the title text entirely.
    if (const std::u16string version = services::VersionFromLanguageFile(); !version.empty()) title->SetText(version);
  }
}

void CDuiFrameWnd::CheckUpdateSchedule() {
  if (platform::IsPackagedInstallation()) return;  // the package manager updates it
  const std::string stamp = playlist::WritableDataFolder() + services::kStampFileName;
  if (!services::UpdateDue(stamp, services::NowUnixMs())) return;
  // The stamp is written before the updater starts, so the next check counts from now even if the
  // updater does not start.
  services::WriteStamp(stamp, services::NowUnixMs());
  StartUpdater(/*scheduled=*/true);
}

void CDuiFrameWnd::SizeForMonitor(int monitorWidth) {
  // The size row is picked by the monitor's width. The playlist, the search box and the search
  // button's x follow it only when all three are in the skin; the button keeps its y.
  const controls::WindowSizeRow row = controls::WindowSizeForMonitor(monitorWidth);
  platform::ui::SetWindowPos(m_hWnd, nullptr, 0, 0, row.windowWidth, row.windowHeight,
                             platform::SWP_NOZORDER | platform::SWP_NOACTIVATE | platform::SWP_FRAMECHANGED);
  CenterWindow();
  CControlUI* list = Find(u"ctnPlaylist");
  CControlUI* edit = Find(u"editSearch");
  CControlUI* search = Find(u"btnSearch");
  if (!list || !edit || !search) return;
  list->SetFixedWidth(row.playlistWidth);
  edit->SetFixedWidth(row.searchEditWidth);
  search->SetFixedXY({row.searchButtonX, search->GetFixedXY().cy});
}

// -- routing

void CDuiFrameWnd::OnClick(dui::TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  // The routers short-circuit: the first one that knows the name handles it and the rest are
  // skipped. The base class still sees every click, closebtn included.
  OnClickPlayback(name) || OnClickView(name) || OnClickPlaylist(name) || OnClickServices(name);
  CXMLWnd::OnClick(msg);
}

// The files are kept as the playlist changes, so that a crash, a power cut
// or a kill loses nothing; changes that come together are written once.
void CDuiFrameWnd::OnPlaylistChanged(playlist::PlaylistModel::Change change) {
  (change == playlist::PlaylistModel::Change::kList ? m_listChanged : m_modeChanged) = true;
  // Only the first change arms the timer; later ones before it fires only set their flag, so a
  // burst is written once. Without a live window no timer is armed, and the destructor's writes
  // keep the change.
  if (m_saveArmed || !platform::IsWindow(m_hWnd)) return;
  m_saveArmed = true;
  platform::ui::SetTimer(m_hWnd, kSavePlaylistTimer, kSavePlaylistDelayMs);
}

void CDuiFrameWnd::SaveChangedPlaylist() {
  // The timer is killed first so that it fires once per batch; std::exchange clears each flag as
  // it is read.
  platform::ui::KillTimer(m_hWnd, kSavePlaylistTimer);
  m_saveArmed = false;
  if (std::exchange(m_modeChanged, false)) m_playlistWriter.WriteMode(playlist::ModeFileBytes(m_model));
  if (std::exchange(m_listChanged, false)) m_playlistWriter.WriteList(playlist::ListFileText(m_model));
}

void CDuiFrameWnd::CloseOnSignal(int signal) {
  platform::DebugTrace("closing on signal %d", signal);
  // The close runs later from the window's own message handling, as kMsgCloseRequested, rather
  // than inside the signal callback.
  PostMessage(kMsgCloseRequested);
}

// Inside a dialog's or a modal window's loop (or a pumped wait of a
// handler) the window must not go: the code around that loop still uses
// it. Such loops are asked to end, and the close is tried again shortly.
void CDuiFrameWnd::CloseWhenNothingIsOpen() {
  platform::ui::KillTimer(m_hWnd, kCloseRetryTimer);
  // Retried every 50 ms until CloseModalWindows returns true and InNestedLoop returns false.
  if (!platform::ui::CloseModalWindows(m_hWnd) || platform::ui::InNestedLoop()) {
    platform::ui::SetTimer(m_hWnd, kCloseRetryTimer, 50);
    return;
  }
  if (CControlUI* close = Find(u"closebtn")) {
    // Closing through the close button's click runs the same stop path as a user's click (the
    // closebtn branch of OnClickPlayback) before the base class sees it; Close is for a skin
    // without that button.
    m_PaintManager.SendNotify(close, dui::DUI_MSGTYPE_CLICK);
  } else {
    Close();
  }
}

bool CDuiFrameWnd::OnClickPlayback(const CDuiString& name) {
  // Each branch uses the comma operator to run its action and return true.
  if (name == u"btnPrePlay") return GoTo(false), true;
  if (name == u"btnNextPlay") return GoTo(true), true;
  if (name == u"btnPlay" || name == u"btnRefresh") return Resume(), true;
  if (name == u"btnPause") return Pause(), true;
  if (name == u"btnStop") return Stop(), true;
  if (name == u"btnPrevEvent" || name == u"btnNextEvent") return JumpToEvent(name == u"btnNextEvent"), true;
  // Before the window goes, the shortcuts window is cancelled, the position and map timers stop,
  // playback stops and pending messages are pumped. Returning true still lets the base class
  // handle the click.
  if (name == u"closebtn") {
    if (m_shortcuts) m_shortcuts->Close(platform::IDCANCEL);
    platform::ui::KillTimer(m_hWnd, kPositionTimer);
    m_gps.StopMapTimer();
    m_player.StopPlay();
    platform::ui::PumpMessages(10);
    return true;
  }
  return false;
}

bool CDuiFrameWnd::OnClickView(const CDuiString& name) {
  if (name == u"btnPlaylistShow") return ShowPlaylistPanel(true, true), true;
  if (name == u"btnPlaylistHide") return ShowPlaylistPanel(false, true), true;
  if (name == u"btnScreenFull") return SetFullScreen(true), true;
  if (name == u"btnScreenNormal") return SetFullScreen(false), true;
  if (name == u"btnVolume") return Mute(true), true;
  if (name == u"btnVolumeZero") return Mute(false), true;
  if (name == u"top_btn") return ChooseFace(playback::kFaceUp), true;
  if (name == u"downbtn") return ChooseFace(playback::kFaceDown), true;
  if (name == u"leftbtn") return ChooseFace(playback::kFaceLeft), true;
  if (name == u"rightbtn") return m_player.SetFace(playback::kFaceRight), true;
  if (name == u"widebtn") return ChooseLayout(playback::kLayoutWide, false), true;
  if (name == u"split2btn") return ChooseLayout(playback::kLayoutTwo, false), true;
  if (name == u"split4btn") return ChooseLayout(playback::kLayoutFour, false), true;
  if (name == u"ballbtn") return ChooseLayout(playback::kLayoutCylinder, true), true;
  return false;
}

bool CDuiFrameWnd::OnClickPlaylist(const CDuiString& name) {
  if (name == u"btnOpen" || name == u"btnOpenMini") return OnOpenFile(), true;
  if (name == u"btnPlayMode") return ShowPlayModeMenu(), true;
  if (name == u"btnAdd") return OnAddFiles(), true;
  if (name == u"btnDelete") return ClearPlaylist(), true;
  if (name == u"btnDelOne") return OnDeleteOne(), true;
  return false;
}

bool CDuiFrameWnd::OnClickServices(const CDuiString& name) {
  if (name == u"btnTranslate") {
    // The dialog has a preview of its own: the main window's playback stops.
    if (m_player.IsPlayerPlaying()) Stop();
    RunTranslateDialog(m_hWnd);
    return true;
  }
  if (name == u"btnTitle") {
    // While playing, the title button is claimed but does nothing.
    if (m_player.IsPlayerPlaying()) return true;
    // A manual update rewrites the stamp too, so the scheduled check counts from it.
    services::WriteStamp(playlist::WritableDataFolder() + services::kStampFileName, services::NowUnixMs());
    return StartUpdater(/*scheduled=*/false), true;
  }
  if (name == u"btnHelp") return OpenHelp(), true;
  // The track is exported for the recording in m_playPath, converted to UTF-8.
  if (name == u"btnExportTrack") return m_gps.ExportTrack(m_hWnd, platform::Utf16ToUtf8(m_playPath)), true;
  if (name == u"btnBiaoding") return StartCalibrationTool(), true;
  return false;
}

void CDuiFrameWnd::Notify(dui::TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  // A double click on a static control that has no parent toggles full screen.
  if (msg.sType == dui::DUI_MSGTYPE_DBCLICK && sender && IsInStaticControl(sender) && !sender->GetParent()) {
    SetFullScreen(!m_fullScreen);
  } else if (msg.sType == dui::DUI_MSGTYPE_ITEMCLICK && sender) {
    const CDuiString& name = sender->GetName();
    // Play-mode menu items change the model, whose listener arms the playlist save.
    if (name == u"menuSequence") m_model.SetPlayMode(playlist::kSequence);
    if (name == u"menuRandom") m_model.SetPlayMode(playlist::kRandom);
    if (name == u"menuSingleCircle") m_model.SetPlayMode(playlist::kSingleLoop);
  } else if (msg.sType == dui::DUI_MSGTYPE_ITEMACTIVATE && sender) {
    OnItemActivate(sender);
  } else if (msg.sType == dui::DUI_MSGTYPE_MENU && sender && sender->GetName() == u"speed_cur_lab") {
    m_gps.SwitchSpeedUnit();
  }
  CXMLWnd::Notify(msg);
}

LRESULT CDuiFrameWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Dropped files are handled here and never reach the base class.
  if (message == platform::WM_DROPFILES) return OnDropFiles(wParam), 0;
  const LRESULT result = CXMLWnd::HandleMessage(message, wParam, lParam);
  // After the base class fills the limits, full screen raises the largest track size to the
  // full-screen rectangle so the window can cover it.
  if (message == platform::WM_GETMINMAXINFO && m_fullScreen) {
    auto* info = reinterpret_cast<platform::MINMAXINFO*>(lParam);
    const platform::RECT full = platform::ui::FullScreenRect();
    info->ptMaxTrackSize = {full.right - full.left, full.bottom - full.top};
  }
  // OnOwnMessage sees every message, including those the base class handled; its work does not
  // change the result.
  OnOwnMessage(message, wParam, lParam);
  return result;
}

void CDuiFrameWnd::OnOwnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The low word of lParam is taken as the new monitor width.
    case platform::WM_DISPLAYCHANGE: SizeForMonitor(platform::LoWord(static_cast<uintptr_t>(lParam))); break;
    case platform::WM_KEYUP:
      if (wParam == platform::VK_LEFT || wParam == platform::VK_RIGHT) OnArrowKeyUp(wParam);
      break;
    case platform::WM_TIMER:
      if (wParam == kPositionTimer) OnPositionTick();
      if (wParam == kCloseRetryTimer) CloseWhenNothingIsOpen();
      if (wParam == kSavePlaylistTimer) SaveChangedPlaylist();
      break;
    case kMsgCloseRequested: CloseWhenNothingIsOpen(); break;
    // The message is posted from the player's threads, so the GPS start runs only if the player
    // still plays when it arrives.
    case kMsgPlaybackStarted:
      DestroyRetiredVideoWindows();
      if (m_player.IsPlayerPlaying()) m_gps.OnPlaybackStarted(m_player.GetDurationSeconds());
      if (m_player.IsPaused()) m_gps.StopMapTimer();  // restarted paused: the map stands still too
      if (m_chartWnd) platform::ui::InvalidateRect(m_chartWnd, nullptr);
      break;
    case kMsgPlaybackFinished: OnEndOfFile(); break;
    case kMsgPlayRequest: OnPlayRequest(); break;
    case platform::kMsgFileDropped: {
      const char* path = reinterpret_cast<const char*>(wParam);
      // A null path becomes an empty one, and the UTF-8 path is cut to its first 259 bytes before
      // conversion.
      PlayDropped({platform::Utf8ToUtf16(std::string(path ? path : "").substr(0, 259))});
      break;
    }
    case controls::kMsgSliderDragging: OnSliderDragging(static_cast<int>(lParam)); break;
    case kMsgNextEntry: GoTo(true); break;
    case platform::kMsgDoubleClicked: SetFullScreen(!m_fullScreen); break;
    case platform::kMsgMiddleDoubleClicked: ResetViews(); break;
    case kMsgEngineFailure: OnEngineFailure(static_cast<int>(wParam)); break;
    case kMsgCannotPlay: OnFailedStarts(); break;
    case kMsgDurationsKnown: ShowAnsweredDurations(); break;
    default: break;
  }
}

LRESULT CDuiFrameWnd::ResponseDefaultKeyEvent(WPARAM key) {
  // Escape only leaves full screen; other keys go to the shortcuts, then to the base class. A
  // return of 1 claims the key.
  if (key == platform::VK_ESCAPE && m_fullScreen) {
    SetFullScreen(false);
    return 1;
  }
  if (OnShortcutKeyDown(key)) return 1;
  return CXMLWnd::ResponseDefaultKeyEvent(key);
}

LRESULT CDuiFrameWnd::OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // In full screen every point counts as client area, so there is no caption to drag and no border
  // to resize from.
  if (m_fullScreen) {
    handled = true;
    return platform::HTCLIENT;
  }
  return CXMLWnd::OnNcHitTest(message, wParam, lParam, handled);
}

}  // namespace player
