// The keyboard of a video player: space pauses and resumes, the arrows
// step or seek and change the volume, F / F11 toggle full screen, M mutes,
// N / P move through the playlist, Delete removes the selected entry, Home
// turns the views back to where the layout starts them, PageUp / PageDown
// jump to the harsh events, F1 and ? show the list of all of them.

#include <algorithm>
#include <optional>

#include "main_frame.h"
#include "shortcuts_wnd.h"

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
    case platform::VK_F1:
    case platform::VK_OEM_2:  // '?'
      return ToggleShortcuts(), true;
    case platform::VK_PRIOR:
    case platform::VK_NEXT:
      if (PlaylistHasFocus()) return false;
      return JumpToEvent(key == platform::VK_NEXT), true;
    case platform::VK_HOME:
      if (PlaylistHasFocus()) return false;
      return ResetViews(), true;
    default: return false;
  }
}

void CDuiFrameWnd::JumpToEvent(bool forward) {
  if (!m_player.IsPlayerPlaying()) return;
  const std::optional<int64_t> target = gps::EventJumpTarget(m_gps.events(), m_player.GetPositionSeconds(), forward);
  if (!target) return;
  m_gps.SeekToSecond(*target);
  // The slider and the time follow at once, as after a drag.
  if (m_durationSec > 0 && m_seekSlider) m_seekSlider->SetValue(controls::SliderValueFor(*target, m_durationSec));
  if (m_timeLabel && m_durationSec > 0) m_timeLabel->SetText(controls::TimeLabelText(*target, m_durationSec));
}

void CDuiFrameWnd::ToggleShortcuts() {
  if (m_shortcuts) {
    m_shortcuts->Close(platform::IDCANCEL);
    return;
  }
  m_shortcuts = new CShortcutsWnd(m_hWnd, [this] { m_shortcuts = nullptr; });
  if (!m_shortcuts->Open(m_lang)) m_shortcuts = nullptr;  // it deleted itself
}

void CDuiFrameWnd::ShowEventMarks() {
  const int64_t duration = m_player.GetDurationSeconds();
  std::vector<int> marks;
  for (const int32_t second : m_gps.harshSeconds()) {
    const int value = controls::SliderValueFor(second, duration);
    if (value >= 0 && value <= controls::kSliderRange) marks.push_back(value);
  }
  if (m_seekSlider) m_seekSlider->SetMarks(std::move(marks));
  SetEnabled(u"btnPrevEvent", !m_gps.events().empty());
  SetEnabled(u"btnNextEvent", !m_gps.events().empty());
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
