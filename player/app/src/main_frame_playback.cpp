// The main window's playing and stopped display and the playback commands.

#include "main_frame.h"

#include "avhandles/input_open.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "playback/video_window.h"
#include "playlist/media_files.h"
#include "services/launcher.h"

namespace player {

using dui::CControlUI;

void CDuiFrameWnd::ShowButtonsOnly(bool playing) {
  if (m_timeLabel) m_timeLabel->SetText(u"");
  for (const char16_t* name : {u"downbtn", u"leftbtn", u"top_btn", u"split2btn", u"split4btn", u"widebtn",
                               u"ballbtn", u"btnPlay"}) {
    SetVisible(name, playing);
  }
  if (!Find(u"wndMedia") || !Find(u"btnStop") || !Find(u"btnScreenFull") || !Find(u"ctnSlider")) return;
  for (const char16_t* name : {u"btnStop", u"btnScreenFull", u"btnPlay"}) SetEnabled(name, playing);
  SetVisible(u"ctnClient", !playing);
  for (const char16_t* name : {u"ctnSlider", u"Label_PlayPath", u"btnPrePlay", u"btnNextPlay"}) {
    SetVisible(name, playing);
  }
}

void CDuiFrameWnd::ShowDisplay(bool playing) {
  ShowButtonsOnly(playing);
  ShowMediaArea(playing);
  ShowPlaylistPanel(!playing, false);
  SetVisible(u"btnPlay", !playing);
  SetVisible(u"btnPause", playing);
  MarkPlayingEntry(playing);
}

// The picture, and beside it the map and chart when the recording has a
// GPS fix.
void CDuiFrameWnd::ShowMediaArea(bool playing) {
  if (!Find(u"wndMedia") || !Find(u"btnStop") || !Find(u"btnScreenFull") || !Find(u"ctnSlider")) return;
  CControlUI* panel = Find(u"ctnPlayWnd");
  const bool music = playing && playlist::IsMusicFile(m_playPath);
  const bool withGps = playing && !music && m_player.HasFix();
  if (music) {
    SetVisible(u"wndMedia", false);
    return;
  }
  if (panel) panel->SetAttribute(u"height", withGps ? u"132" : u"72");
  SetVisible(u"gpsview", withGps);
  SetVisible(u"gsensor_panel", withGps);
  SetVisible(u"wndMedia", playing);
}

// The track of the recording playing now arrived from its reading thread:
// a fix brings the map and chart, and the views' pitch correction (which
// allows for the fix) is laid out again.
void CDuiFrameWnd::OnGpsTrackLoaded(const std::u16string& path, bool hasFix) {
  if (path != m_playPath || !hasFix) return;
  m_player.SetHasFix(true);
  if (!m_player.IsPlayerPlaying() && !m_player.IsStarting()) return;
  ShowMediaArea(true);
  // Only the angles: the views follow the picture's window as the map
  // panel narrows it (laid out now, they would take the width it had).
  m_player.ReaimViews();
}

void CDuiFrameWnd::OnPlayRequest() {
  if (m_pendingPath.empty() || !m_videoHost) return;
  // A request replaces what plays or starts now (a file given to the
  // running player): the engine would refuse to open while it plays.
  if (m_player.IsPlayerPlaying() || m_player.IsStarting()) m_player.StopPlay();
  RetireVideoWindow(m_videoHost->Detach());
  const platform::HWND video = CreateVideoWindow(m_hWnd);
  if (platform::IsWindow(video)) m_videoHost->Attach(video);
  m_videoHost->SetPos(m_videoHost->GetPos(), false);
  // After a recording ended the picture's host is hidden; the engine needs
  // the new window shown before it can draw into it. The window is realised
  // when it is made: no wait for the loop.
  if (!m_videoHost->IsVisible()) SetVisible(u"wndMedia", true);
  if (m_pathLabel) {
    m_pathLabel->SetText(m_pendingPath);
    m_pathLabel->SetToolTip(m_lang.Text(services::kTextFileTooltip, u"file:") + u" " + m_pendingPath);
  }
  m_playPath = m_pendingPath;
  m_player.SetHasFix(false);
  if (!m_keepStartPosition) m_player.SetStartPosition(0);
  const bool paused = m_keepStartPosition && m_restartPaused;
  m_player.SetStartPaused(paused);
  m_keepStartPosition = m_restartPaused = false;
  const std::string path = platform::Utf16ToUtf8(m_playPath);
  m_gps.LoadGpsTrack(path, [this, requested = m_playPath](bool hasFix) { OnGpsTrackLoaded(requested, hasFix); });
  if (!m_player.PlayFile(path, m_videoHost->GetHWND())) return OnCannotPlay(m_playPath);
  ShowDisplay(true);
  if (paused) {
    SetVisible(u"btnPlay", true);
    SetVisible(u"btnPause", false);
  }
  m_durationSec = 0;
  platform::ui::SetTimer(m_hWnd, kPositionTimer, 1000);
  m_gps.ResetSpeed();
  ShowEventMarks();  // none until the new track is shown
}

// Every recording that cannot be played takes this one path, whether the
// controller refused it at once or the engine could not open it: the
// message names it, it leaves the list, and the list goes on with the next
// entry. A failure of an older request only leaves the list: the newer one
// owns the display.
void CDuiFrameWnd::OnCannotPlay(const std::u16string& path) {
  const bool current = path == m_playPath && !m_player.IsStarting() && !m_player.IsPlayerPlaying();
  RemovePath(path);
  if (current) {
    platform::ui::KillTimer(m_hWnd, kPositionTimer);
    ShowDisplay(false);
  }
  ShowCannotPlay(platform::Utf16ToUtf8(path));
  // The box waits for the user, who may have started something meanwhile.
  if (!current || m_player.IsStarting() || m_player.IsPlayerPlaying()) return;
  m_pendingPath = NextPath(true);
  if (!m_pendingPath.empty()) PostMessage(kMsgPlayRequest);
}

void CDuiFrameWnd::OnFailedStarts() {
  for (std::string path = m_player.TakeFailedStart(); !path.empty(); path = m_player.TakeFailedStart()) {
    OnCannotPlay(platform::Utf8ToUtf16(path));
  }
}

// The stop of the engine that draws into the window may still be under
// way: destroyed now, the window would make the engine's next X call fail
// on its own display (the render thread presenting into a window that is
// gone). It is hidden now and destroyed once the controller is idle.
void CDuiFrameWnd::RetireVideoWindow(platform::HWND window) {
  DestroyRetiredVideoWindows();
  if (!platform::IsWindow(window)) return;
  platform::ShowWindow(window, false);
  m_retiredVideoWindows.push_back(window);
}

void CDuiFrameWnd::DestroyRetiredVideoWindows() {
  if (m_retiredVideoWindows.empty() || !m_player.WaitIdle(0)) return;
  for (platform::HWND window : m_retiredVideoWindows) {
    if (platform::IsWindow(window)) platform::ui::DestroyWindow(window);
  }
  m_retiredVideoWindows.clear();
}

void CDuiFrameWnd::Pause() {
  if (!m_player.IsPlayerPlaying()) return;
  SetVisible(u"btnPlay", true);
  SetVisible(u"btnPause", false);
  m_player.PausePlay();
  m_gps.StopMapTimer();
}

void CDuiFrameWnd::Resume() {
  if (!m_player.IsPlayerPlaying()) return;
  SetVisible(u"btnPlay", false);
  SetVisible(u"btnPause", true);
  m_player.ResumePlay();
  m_gps.StartMapTrack(m_player.GetPositionSeconds());
}

// A start under way is let finish first (so the stop takes effect after
// it), but only for as long as there is an engine that is still starting.
void CDuiFrameWnd::Stop() {
  platform::ui::KillTimer(m_hWnd, kPositionTimer);
  // No wait for a start under way: the stop abandons it.
  m_player.StopPlay();
  ShowDisplay(false);
}

// Also while a start is under way: a source that is slow to answer must
// not keep the user from moving on.
void CDuiFrameWnd::GoTo(bool forward) {
  if (!m_player.IsPlayerPlaying() && !m_player.IsStarting()) return;
  platform::ui::KillTimer(m_hWnd, kPositionTimer);
  m_player.StopPlay();
  ShowDisplay(false);
  // No wait here: the next start takes its turn after the stop.
  m_pendingPath = NextPath(forward);
  if (!m_pendingPath.empty()) PostMessage(kMsgPlayRequest);
}

void CDuiFrameWnd::OnEndOfFile() {
  if (!platform::ui::IsWindowVisible(m_hWnd)) SetFullScreen(false);
  if (m_seekSlider) m_seekSlider->SetValue(controls::kSliderRange);
  ShowDisplay(false);
  m_pendingPath = NextPath(true);
  if (m_pendingPath.empty()) return;
  PostMessage(kMsgPlayRequest);
}

void CDuiFrameWnd::OnPositionTick() {
  if (!m_player.IsPlayerPlaying()) return;
  if (m_durationSec == 0) m_durationSec = m_player.GetDurationSeconds();
  const int64_t p = m_player.GetPositionSeconds();
  const bool dragging = m_seekSlider && m_seekSlider->IsDraggingThumb();
  if (!dragging && m_durationSec >= p) {
    m_timeLabel->SetText(controls::TimeLabelText(p, m_durationSec));
    const int value = controls::SliderValueFor(p, m_durationSec);
    if (m_seekSlider && value >= 0) m_seekSlider->SetValue(value);
    m_gps.ShowGpsAt(p);
  }
  // An unknown duration (0) is neither a divisor nor the end of the file.
  if (m_durationSec > 0 && p >= m_durationSec) PostMessage(kMsgNextEntry);
}

void CDuiFrameWnd::OnSliderDragging(int value) {
  if (!m_timeLabel) return;
  m_timeLabel->SetText(controls::TimeLabelText(controls::PositionForSliderValue(value, m_durationSec), m_durationSec));
}

bool CDuiFrameWnd::OnSeek(void* param) {
  auto* msg = static_cast<dui::TNotifyUI*>(param);
  if (msg->sType != dui::DUI_MSGTYPE_VALUECHANGED || !m_seekSlider) return true;
  const int v = m_seekSlider->GetValue();
  m_gps.SeekSlider(v, [this](int permille) {
    m_player.SeekPermille(permille);
    m_seekSlider->ClearDragging();
  });
  return true;
}

// A render-window or calibration failure is shown and playback stops; the
// program keeps running, so the playlist and mode are written at close. A
// sound-device failure is shown and the desktop's sound settings open, when
// it has them.
void CDuiFrameWnd::OnEngineFailure(int code) {
  static_assert(CSDLAVPlayer::kNoCalibration == services::kNoCalibrationFailure);
  const services::FailureText text = services::EngineFailureText(code);
  if (text.number < 0) return;
  if (code == kIssWindowFailed || code == CSDLAVPlayer::kNoCalibration) {
    ShowMessage(text.number, m_lang.Text(services::kTextCaption, u"Kestra"), text.fallback);
    Stop();
  } else {
    ShowMessage(text.number, u"Kestra", text.fallback);
    if (code == kIssAudioFailed) services::OpenSoundSettings();
  }
}

// A pipe, a device or a folder is refused before anything opens it (an
// open would wait for good): the message says so. Anything else is a file
// that is no recording the engine can read. Either names what it was.
void CDuiFrameWnd::ShowCannotPlay(const std::string& path) {
  std::string why;
  const bool notAFile = av::CheckOpenable(path.c_str(), &why) == AVERROR(EINVAL) && !av::IsNetworkAddress(path);
  const std::u16string name = platform::Utf8ToUtf16(notAFile ? path : platform::FileNameOf(path));
  if (notAFile) {
    ShowMessage(services::kTextNotAFile, u"Kestra Player",
                u"This cannot be played: it is not a regular file but a pipe, a device or a folder.", name);
  } else {
    ShowMessage(services::kTextCannotOpen, u"Kestra Player", u"The file cannot be played.", name);
  }
}

void CDuiFrameWnd::ShowMessage(int number, std::u16string_view caption, std::u16string_view fallback,
                               std::u16string_view detail) {
  std::u16string text = number < 0 ? std::u16string(fallback) : m_lang.Text(number, fallback);
  if (!detail.empty()) text.append(u"\n").append(detail);
  platform::ui::MessageBoxW(m_hWnd, text, caption, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace player
