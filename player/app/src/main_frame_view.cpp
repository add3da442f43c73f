// Faces, layouts, full screen, the playlist panel, volume, and starting the
// suite's other programs and the help document.

#include <gtk/gtk.h>

#include "calib/calibration_choice.h"
#include "main_frame.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "services/launcher.h"

namespace player {

using dui::CControlUI;

void CDuiFrameWnd::ChooseFace(int face) {
  if (m_player.GetFace() == face) return;
  m_player.SetFace(face);
  if (playback::IsRearCameraRecording(platform::Utf16ToUtf8(m_playPath))) return;
  if (!m_player.IsPlayerPlaying()) return;
  // The file reopens with the new face where it was, and paused it stays
  // paused there.
  m_player.SetStartPosition((m_seekSlider ? m_seekSlider->GetValue() : 0) + 1);
  m_restartPaused = m_player.IsPaused();
  m_player.StopPlay();
  ShowDisplay(false);
  m_pendingPath = m_playPath;
  m_keepStartPosition = true;
  PostMessage(kMsgPlayRequest);
}

void CDuiFrameWnd::SetStartFace(int face) {
  static const char16_t* const kFaceOptions[playback::kFaceCount] = {u"top_btn", u"downbtn", u"leftbtn", u"rightbtn"};
  if (face < 0 || face >= playback::kFaceCount) return;
  m_player.SetFace(face);
  if (auto* option = static_cast<dui::COptionUI*>(Find(kFaceOptions[face]))) option->Selected(true, false);
}

void CDuiFrameWnd::ChooseLayout(int layout, bool always) {
  if (!always && m_player.GetLayout() == layout) return;
  m_player.SetViewMode(layout, false);
}

// The layout laid out again: its views' starting angles and zoom.
void CDuiFrameWnd::ResetViews() {
  if (m_player.IsPlayerPlaying()) m_player.SetViewMode(m_player.GetLayout(), false);
}

void CDuiFrameWnd::SetFullScreen(bool on) {
  CControlUI* normal = Find(u"btnScreenNormal");
  CControlUI* full = Find(u"btnScreenFull");
  CControlUI* caption = Find(u"ctnCaption");
  if (!normal || !full || !caption) return;
  if (on) {
    m_fullScreen = 1;
    platform::ui::GetWindowPlacement(m_hWnd, &m_savedPlacement);
    if (platform::ui::IsZoomed(m_hWnd)) platform::ui::ShowWindowCommand(m_hWnd, platform::SW_SHOWDEFAULT);
    const platform::RECT r = platform::ui::FullScreenRect();
    platform::ui::SetWindowPos(m_hWnd, platform::HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    ShowPlaylistPanel(false, false);
  } else {
    m_fullScreen = 0;
    platform::ui::SetWindowPlacement(m_hWnd, &m_savedPlacement);
    platform::ui::SetWindowPos(m_hWnd, platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                               platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  }
  normal->SetVisible(on);
  caption->SetVisible(!on);
  full->SetVisible(!on);
}

void CDuiFrameWnd::ShowPlaylistPanel(bool show, bool turnViews) {
  SetVisible(u"ctnPlaylist", show);
  SetVisible(u"btnPlaylistHide", show);
  SetVisible(u"btnPlaylistShow", !show);
  if (turnViews && m_player.IsPlayerPlaying()) m_player.TiltViews(show ? -5 : 5);
}

void CDuiFrameWnd::Mute(bool mute) {
  if (mute) {
    if (!m_player.IsPlayerPlaying()) return;
    m_player.SetVolumePercent(0);
  } else if (auto* volume = static_cast<dui::CProgressUI*>(Find(u"sliderVol")); volume && volume->GetValue() >= 0) {
    m_player.SetVolumePercent(volume->GetValue());
  }
  SetVisible(u"btnVolumeZero", mute);
  SetVisible(u"btnVolume", !mute);
}

bool CDuiFrameWnd::OnVolume(void* param) {
  auto* msg = static_cast<dui::TNotifyUI*>(param);
  if (msg->sType != dui::DUI_MSGTYPE_VALUECHANGED) return true;
  const int value = static_cast<dui::CProgressUI*>(msg->pSender)->GetValue();
  if (m_player.IsPlayerPlaying() && value >= 0) m_player.SetVolumePercent(value);
  return true;
}

// The weekly check runs without a window until it finds a newer version,
// and ends by itself when its server cannot be reached; the one the user
// starts shows its outcome.
void CDuiFrameWnd::StartUpdater(bool scheduled) {
  services::StartProgram(platform::ProgramFolderFile("renovo_ex"),
                         scheduled ? std::vector<std::string>{"--scheduled"} : std::vector<std::string>{});
}

// The help document opens in the desktop's program for web pages; a
// missing document or a desktop without such a program is said, naming the
// file, so the user can open it some other way.
void CDuiFrameWnd::OpenHelp() {
  const std::u16string name = m_lang.Text(services::kTextHelpFile, u"KestraGo_Help_en.html");
  const std::string path = platform::ProgramFolderFile(platform::Utf16ToUtf8(name));
  if (!platform::FileExists(path)) {
    ShowMessage(services::kTextHelpMissing, u"Kestra", u"The help file is missing:", platform::Utf8ToUtf16(path));
    return;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // GIO itself, not the toolkit's show-URI call: that one launches in the
  // background and answers success even when no program is registered.
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  const bool shown = uri && g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error);
  if (error) {
    platform::DebugTrace("cannot open %s: %s", uri, error->message);
    g_error_free(error);
  }
  g_object_unref(context);
  g_free(uri);
  if (!shown) {
    ShowMessage(services::kTextNoHelpViewer, u"Kestra",
                u"The help cannot be opened because no program that shows web pages is installed. "
                u"You can open this file in a web browser:",
                platform::Utf8ToUtf16(path));
  }
}

// The calibration tool gets the recording and the calibration file it
// plays with (or would play with), as two quoted arguments.
void CDuiFrameWnd::StartCalibrationTool() {
  std::string calibration = m_player.RecordCalibrationPath();
  const std::string media = platform::Utf16ToUtf8(m_pendingPath);
  if (calibration.empty()) calibration = calib::ChooseCalibrationBeside(media, 0, 0, nullptr);
  if (calibration.empty()) calibration = m_player.DefaultCalibrationPath();
  platform::DebugTrace("%s", services::QuotedParameters(media, calibration).c_str());
  const int code = services::StartProgram(platform::ProgramFolderFile("kalibro"), {media, calibration});
  int text = -1;
  std::u16string_view fallback;
  if (code == ENOENT) {
    text = services::kTextProgramNotFound, fallback = u"The program to start was not found.";
  } else if (code == EACCES || code == EPERM) {
    text = services::kTextProgramRefused, fallback = u"Permission to start the program was refused.";
  }
  if (text >= 0) {
    platform::ui::MessageBoxW(m_hWnd, m_lang.Text(text, fallback), m_lang.Text(services::kTextError, u"Error"),
                              platform::MB_OK);
  }
}

}  // namespace player

namespace player {

bool CDuiFrameWnd::SaveWindowPicture(const std::string& path) {
  GtkWidget* canvas = platform::ui::GetClientWidget(m_hWnd);
  GdkWindow* window = canvas ? gtk_widget_get_window(gtk_widget_get_toplevel(canvas)) : nullptr;
  if (!window) return false;
  // From the root window: the engine draws the video in its own connection.
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(window),
                                                  gdk_window_get_height(window));
  if (!picture) return false;
  const bool saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved;
}

}  // namespace player
