// The playlist panel: the tree mirrors the playlist model, entry k being
// child k+1 of `nodePlaylist` (child 0 is the tool row).

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "main_frame.h"
#include "menu_wnd.h"
#include "playlist_entry.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/file_drop.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "playlist/media_files.h"

namespace player {

using dui::CControlUI;
using dui::CTreeNodeUI;

namespace {

using Clock = std::chrono::steady_clock;

// UI time one slice of listing stored entries takes at most; the window
// handles its events and paints between slices.
constexpr int kListingSliceMs = 30;
constexpr guint kStoredListPollMs = 10;  // while the stored list is read

dui::CTreeViewUI* TreeOf(CControlUI* control) {
  return control ? static_cast<dui::CTreeViewUI*>(control->GetInterface(u"TreeView")) : nullptr;
}

// Movie files under a dropped folder, to any depth.
void CollectMovies(const std::filesystem::path& folder, std::vector<std::u16string>* out) {
  std::error_code error;
  auto options = std::filesystem::directory_options::skip_permission_denied;
  std::vector<std::u16string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, options, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::u16string path = platform::Utf8ToUtf16(it->path().string());
    if (playlist::IsMovieFile(path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  out->insert(out->end(), found.begin(), found.end());
}

}  // namespace

int CDuiFrameWnd::FirstEntryIndex() const {
  auto* header = static_cast<CTreeNodeUI*>(Find(u"nodePlaylist"));
  if (!header || header->GetCountChild() == 0) return 2;
  return header->GetChildNode(0)->GetTreeIndex() + 1;
}

void CDuiFrameWnd::AddEntryNode(const std::u16string& path) {
  auto* header = static_cast<CTreeNodeUI*>(Find(u"nodePlaylist"));
  if (!header) return;
  auto* entry = new CPlaylistEntryUI(path, [this](CPlaylistEntryUI* shown) { OnEntryShown(shown); });
  entry->SetTag(1);
  // The entry's attributes ("height" "22" is the node's own; "inset"
  // "7,0,0,0"; "itemattr" valign vcenter and font 4; "folderattr" width 0
  // and float), set directly: a long list makes a hundred thousand.
  entry->SetInset({7, 0, 0, 0});
  dui::CLabelUI* text = entry->GetItemButton();
  text->SetTextStyle((text->GetTextStyle() & ~(dui::DT_TOP | dui::DT_BOTTOM)) | dui::DT_VCENTER);
  text->SetFont(4);
  entry->GetFolderButton()->SetFixedWidth(0);
  entry->GetFolderButton()->SetFloat(true);
  entry->SetToolTip(path);
  header->Add(entry);
  m_entryOfPath[path] = entry;
  ShowEntryDetails(entry, path);
}

void CDuiFrameWnd::AddPaths(const std::vector<std::u16string>& paths, bool fromStore) {
  StoredListArrived(true);  // stored entries come first
  const std::vector<std::u16string> added = m_model.Add(paths, fromStore);
  if (m_listingSource) return;  // the listing under way reaches them in order
  for (const std::u16string& path : added) AddEntryNode(path);
}

// Takes the stored list over once it is read, waiting for it when `wait`
// is set; true when it is in the model.
bool CDuiFrameWnd::StoredListArrived(bool wait) {
  if (!m_storedList.valid()) return true;
  if (!wait && m_storedList.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  playlist::PlaylistModel stored = m_storedList.get();
  m_model.TakeStoredList(stored);
  m_model.ValidateCurIndex(FirstEntryIndex());
  return true;
}

// The stored list, read on a thread of its own and shown from the UI loop
// at idle time: a start with a hundred thousand entries shows the window at
// once and stays responsive while the panel fills.
void CDuiFrameWnd::StartListingStoredEntries() {
  m_listedEntries = 0;
  if (m_listingSource) return;
  m_listingSource = StoredListArrived(false) ? g_idle_add(&CDuiFrameWnd::ListStoredEntriesSlice, this)
                                             : g_timeout_add(kStoredListPollMs, &CDuiFrameWnd::WaitForStoredList, this);
}

gboolean CDuiFrameWnd::WaitForStoredList(gpointer self) {
  auto* window = static_cast<CDuiFrameWnd*>(self);
  if (!window->StoredListArrived(false)) return G_SOURCE_CONTINUE;
  window->m_listingSource = g_idle_add(&CDuiFrameWnd::ListStoredEntriesSlice, window);
  return G_SOURCE_REMOVE;
}

gboolean CDuiFrameWnd::ListStoredEntriesSlice(gpointer self) {
  auto* window = static_cast<CDuiFrameWnd*>(self);
  if (window->ListStoredEntries(kListingSliceMs)) return G_SOURCE_CONTINUE;
  window->m_listingSource = 0;
  return G_SOURCE_REMOVE;
}

// True while entries are left to list after `budgetMs` (negative: no limit).
bool CDuiFrameWnd::ListStoredEntries(int budgetMs) {
  const std::vector<std::u16string>& paths = m_model.Paths();
  const auto end = Clock::now() + std::chrono::milliseconds(budgetMs);
  const int first = FirstEntryIndex();
  const size_t before = m_listedEntries;
  while (m_listedEntries < paths.size()) {
    AddEntryNode(paths[m_listedEntries++]);
    if (budgetMs >= 0 && m_listedEntries % 64 == 0 && Clock::now() >= end) break;
  }
  // The current entry is selected once it is listed.
  const int current = m_model.CurIndex();
  if (current >= first + static_cast<int>(before) && current < first + static_cast<int>(m_listedEntries)) {
    SelectTreeIndex(current, false);
  }
  return m_listedEntries < paths.size();
}

// What changes the list or reads its tree works on the whole list.
void CDuiFrameWnd::FinishListing() {
  if (!m_listingSource) return;
  g_source_remove(m_listingSource);
  m_listingSource = 0;
  StoredListArrived(true);
  ListStoredEntries(-1);
}

void CDuiFrameWnd::RemovePath(const std::u16string& path) {
  FinishListing();
  auto* header = static_cast<CTreeNodeUI*>(Find(u"nodePlaylist"));
  const int offset = m_model.Remove(path);
  m_entryOfPath.erase(path);
  if (offset < 0 || !header) return;
  m_model.OnEntryRemoved(offset, FirstEntryIndex());
  if (CTreeNodeUI* node = header->GetChildNode(offset + 1)) header->Remove(node);
}

void CDuiFrameWnd::ClearPlaylist() {
  FinishListing();
  auto* header = static_cast<CTreeNodeUI*>(Find(u"nodePlaylist"));
  for (int i = header ? header->GetCountChild() - 1 : -1; i >= 0; --i) {
    CTreeNodeUI* node = header->GetChildNode(i);
    if (node && node->GetTag() == 1) header->Remove(node);
  }
  m_entryOfPath.clear();
  m_model.Clear();
}

void CDuiFrameWnd::SelectTreeIndex(int index, bool takeFocus) {
  if (dui::CTreeViewUI* tree = TreeOf(Find(u"treePlaylist"))) tree->SelectItem(index, takeFocus);
}

std::u16string CDuiFrameWnd::NextPath(bool forward) {
  FinishListing();
  const std::u16string path = m_model.NextPath(forward, FirstEntryIndex());
  if (!path.empty()) SelectTreeIndex(m_model.CurIndex(), true);
  return path;
}

void CDuiFrameWnd::OnItemActivate(CControlUI* sender) {
  auto* node = static_cast<CTreeNodeUI*>(sender->GetInterface(u"TreeNode"));
  if (!node || node->GetTag() != 1 || node->GetTreeIndex() < 0) return;
  m_model.SetCurIndex(node->GetTreeIndex());
  m_pendingPath = m_model.PathAtTreeIndex(node->GetTreeIndex(), FirstEntryIndex());
  if (m_pendingPath.empty()) return;
  if (m_player.IsPlayerPlaying() || m_player.IsStarting()) m_player.StopPlay();
  OnPlayRequest();
}

// The open dialogs' filters, named in the user's language.
std::u16string CDuiFrameWnd::MediaFilters() const {
  return playlist::OpenDialogFilters(m_lang.Text(services::kTextMovieFiles, u"Movie Files"),
                                     m_lang.Text(services::kTextMusicFiles, u"Music Files"),
                                     m_lang.Text(services::kTextAllFiles, u"All Files"));
}

void CDuiFrameWnd::OnAddFiles() {
  platform::ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.filter = MediaFilters();
  options.multiSelect = true;
  AddPaths(platform::ui::ShowOpenFileDialog(options), false);
}

void CDuiFrameWnd::OnOpenFile() {
  platform::ui::FileDialogOptions options;
  options.owner = m_hWnd;
  options.filter = MediaFilters();
  const std::vector<std::u16string> chosen = platform::ui::ShowOpenFileDialog(options);
  m_pendingPath = chosen.empty() ? std::u16string() : chosen.front();
  if (m_pendingPath.empty()) return;
  AddPaths({m_pendingPath}, false);
  if (m_player.IsPlayerPlaying()) {
    m_player.StopPlay();
    ShowDisplay(false);
  }
  OnPlayRequest();
}

void CDuiFrameWnd::OnDeleteOne() {
  FinishListing();
  dui::CTreeViewUI* tree = TreeOf(Find(u"treePlaylist"));
  if (!tree || tree->GetCurSel() < 0) return;
  const int index = tree->GetCurSel();
  auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(index) ? tree->GetItemAt(index)->GetInterface(u"TreeNode")
                                                                  : nullptr);
  if (!node || node->GetTag() != 1) return;
  m_pendingPath = m_model.PathAtTreeIndex(index, FirstEntryIndex());
  RemovePath(m_pendingPath);
  tree->SelectItem(index < tree->GetCount() ? index : 0, false);
}

void CDuiFrameWnd::ShowPlayModeMenu() {
  CControlUI* button = Find(u"btnPlayMode");
  if (!button) return;
  auto* menu = new CMenuWnd(m_hWnd, &m_PaintManager);
  const platform::RECT r = button->GetPos();
  const platform::POINT corner = platform::ui::ClientToScreen(m_hWnd, {r.left, r.bottom});
  menu->Open(corner, m_model.PlayMode(), m_lang);
}

void CDuiFrameWnd::OnDropFiles(platform::WPARAM wParam) {
  auto drop = reinterpret_cast<platform::ui::HDROP>(wParam);
  std::vector<std::u16string> collected;
  for (uint32_t i = 0; i < platform::ui::DragQueryFileCount(drop); ++i) {
    const std::u16string item = platform::ui::DragQueryFileW(drop, i);
    const std::string path = platform::Utf16ToUtf8(item);
    if (platform::FolderExists(path)) {
      CollectMovies(path, &collected);
    } else {
      collected.push_back(item);
    }
  }
  platform::ui::DragFinish(drop);
  PlayDropped(std::move(collected));
}

// A drop that yields nothing leaves the player as it was.
void CDuiFrameWnd::PlayDropped(std::vector<std::u16string> paths) {
  if (paths.empty() || paths.front().empty()) return;
  m_pendingPath = paths.front();
  if (m_player.IsPlayerPlaying() || m_player.IsStarting()) {
    platform::ui::KillTimer(m_hWnd, kPositionTimer);
    m_player.StopPlay();
    ShowButtonsOnly(false);
  }
  AddPaths(paths, false);
  OnPlayRequest();
}

}  // namespace player

namespace player {

void CDuiFrameWnd::OpenAtStart(const std::vector<std::u16string>& paths) {
  if (paths.empty()) return;
  AddPaths(paths, false);
  m_pendingPath = paths.front();
  const auto& listed = m_model.Paths();
  const auto it = std::find(listed.begin(), listed.end(), m_pendingPath);
  if (it != listed.end()) {
    m_model.SetCurIndex(FirstEntryIndex() + static_cast<int>(it - listed.begin()));
    SelectTreeIndex(m_model.CurIndex(), false);
  }
  PostMessage(kMsgPlayRequest);
}

}  // namespace player
