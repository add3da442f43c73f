// Faces, layouts, full screen, the playlist panel, volume, and starting the
// suite's other programs and the help document.

#include <gtk/gtk.h>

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
  // The file reopens with the new face where it was.
  m_player.SetStartPosition((m_seekSlider ? m_seekSlider->GetValue() : 0) + 1);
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

void CDuiFrameWnd::StartUpdater() {
  services::StartProgram(platform::ProgramFolderFile("renovo_ex"), {});
}

void CDuiFrameWnd::OpenHelp() {
  const std::u16string name = m_lang.Text(services::kTextHelpFile, u"KestraGo_Help_en.html");
  const std::string path = platform::ProgramFolderFile(platform::Utf16ToUtf8(name));
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  GtkWidget* canvas = platform::ui::GetClientWidget(m_hWnd);
  GtkWindow* window = canvas ? GTK_WINDOW(gtk_widget_get_toplevel(canvas)) : nullptr;
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(window, uri, GDK_CURRENT_TIME, &error) && error) {
    platform::DebugTrace("cannot open %s: %s", uri, error->message);
    g_error_free(error);
  }
  g_free(uri);
}

// The calibration tool gets the recording and the calibration file it
// plays with (or would play with), as two quoted arguments.
void CDuiFrameWnd::StartCalibrationTool() {
  std::string calibration = m_player.RecordCalibrationPath();
  const std::string media = platform::Utf16ToUtf8(m_pendingPath);
  if (calibration.empty()) calibration = playback::FindCalibrationBesideMedia(media);
  if (calibration.empty()) calibration = m_player.DefaultCalibrationPath();
  platform::DebugTrace("%s", services::QuotedParameters(media, calibration).c_str());
  const int code = services::StartProgram(platform::ProgramFolderFile("kalibro"), {media, calibration});
  if (code == ENOENT) {
    platform::ui::MessageBoxW(m_hWnd, u"所要执行的文件没有找到\n", u"Error", platform::MB_OK);
  } else if (code == EACCES || code == EPERM) {
    platform::ui::MessageBoxW(m_hWnd, u"提升权限被用户拒绝\n", u"Error", platform::MB_OK);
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
