// What each playlist entry shows besides its name: the duration once it is
// read (on the probe's thread, never on this one) and a mark on the entry
// playing now.

#include "main_frame.h"
#include "platform/window_registry.h"
#include "playlist/media_files.h"

namespace player {

namespace {

constexpr char16_t kPlayingMark[] = u"\u25B6 ";

}  // namespace

void CDuiFrameWnd::StartDurationProbe() {
  // Answers are gathered into one refresh: a long list read at start must
  // not flood the window with messages.
  m_durations = std::make_unique<playlist::DurationProbe>([this] {
    if (!m_durationsPosted.exchange(true)) platform::PostMessage(m_hWnd, kMsgDurationsKnown, 0, 0);
  });
}

void CDuiFrameWnd::ShowEntryDetails(dui::CTreeNodeUI* entry, const std::u16string& path) {
  const bool playing = m_markPlaying && path == m_playPath;
  std::u16string text = (playing ? kPlayingMark : u"") + playlist::EntryText(path);
  if (m_durations) {
    m_durations->Request(path);
    if (const int64_t seconds = m_durations->Known(path); seconds >= 0) text += u"   " + playlist::DurationText(seconds);
  }
  if (entry->GetItemText().str() != text) entry->SetItemText(text);
  const dui::DWORD colour = playing ? kPlayingEntryTextColour : kEntryTextColour;
  entry->SetItemTextColor(colour);
  entry->SetItemHotTextColor(colour);
  entry->SetSelItemTextColor(colour);
}

void CDuiFrameWnd::MarkPlayingEntry(bool playing) {
  m_markPlaying = playing;
  RefreshEntries();
}

void CDuiFrameWnd::RefreshEntries() {
  m_durationsPosted = false;
  auto* header = static_cast<dui::CTreeNodeUI*>(Find(u"nodePlaylist"));
  if (!header) return;
  const auto& paths = m_model.Paths();
  for (size_t k = 0; k < paths.size(); ++k) {
    dui::CTreeNodeUI* entry = header->GetChildNode(static_cast<int>(k) + 1);
    if (entry && entry->GetTag() == 1) ShowEntryDetails(entry, paths[k]);
  }
}

}  // namespace player
