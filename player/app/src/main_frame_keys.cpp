// The keyboard of a video player: space pauses and resumes, the arrows
// step or seek and change the volume, F / F11 toggle full screen, M mutes,
// N / P move through the playlist, Delete removes the selected entry, Home
// turns the views back to where the layout starts them.

#include <algorithm>

#include "main_frame.h"

namespace player {

namespace {

constexpr int kSeekStepSeconds = 5;
constexpr int kVolumeStepPercent = 5;

}  // namespace

// Up and Down belong to the playlist while it has the keyboard focus.
bool CDuiFrameWnd::PlaylistHasFocus() const {
  const dui::CControlUI* tree = Find(u"treePlaylist");
  for (const dui::CControlUI* c = m_PaintManager.GetFocus(); c && tree; c = c->GetParent()) {
    if (c == tree) return true;
  }
  return false;
}

bool CDuiFrameWnd::OnShortcutKeyDown(platform::WPARAM key) {
  // Typing into a text box is not a command.
  if (dui::CControlUI* focus = m_PaintManager.GetFocus(); focus && focus->GetInterface(u"Edit")) return false;
  switch (key) {
    case platform::VK_SPACE:
      if (m_player.IsPaused()) {
        Resume();
      } else {
        Pause();
      }
      return true;
    case platform::VK_UP:
    case platform::VK_DOWN:
      if (PlaylistHasFocus()) return false;
      StepVolume(key == platform::VK_UP ? kVolumeStepPercent : -kVolumeStepPercent);
      return true;
    case 'F':
    case platform::VK_F1 + 10:  // F11
      SetFullScreen(!m_fullScreen);
      return true;
    case 'M': return Mute(IsVisibleControl(u"btnVolume")), true;
    case 'N': return GoTo(true), true;
    case 'P': return GoTo(false), true;
    case platform::VK_DELETE: return OnDeleteOne(), true;
    case platform::VK_HOME:
      if (PlaylistHasFocus()) return false;
      return ResetViews(), true;
    default: return false;
  }
}

// Paused: one frame; playing: five seconds.
void CDuiFrameWnd::OnArrowKeyUp(platform::WPARAM key) {
  const bool forward = key == platform::VK_RIGHT;
  if (!m_player.IsPlayerPlaying() || m_player.IsPaused()) {
    if (forward) m_player.StepForward(); else m_player.StepBack();
    return;
  }
  m_player.SeekSeconds(m_player.GetPositionSeconds() + (forward ? kSeekStepSeconds : -kSeekStepSeconds));
}

// Moves the volume slider as a drag would (which sets the volume even
// while muted, leaving the mute buttons as they are).
void CDuiFrameWnd::StepVolume(int deltaPercent) {
  auto* volume = static_cast<dui::CProgressUI*>(Find(u"sliderVol"));
  if (!volume) return;
  const int value = std::clamp(volume->GetValue() + deltaPercent, volume->GetMinValue(), volume->GetMaxValue());
  volume->SetValue(value);
  if (m_player.IsPlayerPlaying()) m_player.SetVolumePercent(value);
}

bool CDuiFrameWnd::IsVisibleControl(const char16_t* name) const {
  const dui::CControlUI* control = Find(name);
  return control && control->IsVisible();
}

}  // namespace player
