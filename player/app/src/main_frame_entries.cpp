// What each playlist entry shows besides its name: the duration once it is
// read (on the probe's thread, never on this one, and only for entries
// that were shown) and a mark on the entry playing now.

#include "main_frame.h"
#include "playlist_entry.h"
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

// Painted for the first time: its duration is asked for. The answer comes
// through kMsgDurationsKnown, also when it is known already; nothing
// changes here while the panel paints.
void CDuiFrameWnd::OnEntryShown(CPlaylistEntryUI* entry) {
  if (m_durations) m_durations->Request(entry->path());
}

void CDuiFrameWnd::ShowEntryDetails(dui::CTreeNodeUI* entry, const std::u16string& path) {
  const bool playing = m_markPlaying && path == m_playPath;
  std::u16string text = (playing ? kPlayingMark : u"") + playlist::EntryText(path);
  if (m_durations) {
    if (const int64_t seconds = m_durations->Known(path); seconds >= 0) text += u"   " + playlist::DurationText(seconds);
  }
  if (entry->GetItemText().str() != text) entry->SetItemText(text);
  const dui::DWORD colour = playing ? kPlayingEntryTextColour : kEntryTextColour;
  if (entry->GetItemTextColor() == colour) return;
  entry->SetItemTextColor(colour);
  entry->SetItemHotTextColor(colour);
  entry->SetSelItemTextColor(colour);
}

// Only the entry that was marked and the one to mark change.
void CDuiFrameWnd::MarkPlayingEntry(bool playing) {
  const std::u16string marked = m_markPlaying ? m_markedPath : std::u16string();
  m_markPlaying = playing;
  m_markedPath = playing ? m_playPath : std::u16string();
  for (const std::u16string& path : {marked, m_markedPath}) ShowEntryDetailsOf(path);
}

void CDuiFrameWnd::ShowEntryDetailsOf(const std::u16string& path) {
  if (const auto it = m_entryOfPath.find(path); it != m_entryOfPath.end()) ShowEntryDetails(it->second, path);
}

void CDuiFrameWnd::ShowAnsweredDurations() {
  m_durationsPosted = false;
  if (!m_durations) return;
  for (const std::u16string& path : m_durations->TakeAnswered()) ShowEntryDetailsOf(path);
}

}  // namespace player
