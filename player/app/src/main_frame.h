#pragma once
// The player's main window: built from "Orvixview.xml" in the embedded skin
// archive, it owns the playback controller, the playlist and the language
// client and routes every control notification and window message.
// Everything here runs on the UI thread; the engine and the controller's
// threads reach it only through posted messages.

#include <glib.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/seek_slider.h"
#include "dui/dui.h"
#include "gps_panel.h"
#include "playback/sdl_av_player.h"
#include "platform/ui/win_types.h"
#include "playlist/duration_probe.h"
#include "playlist/playlist_model.h"
#include "playlist/playlist_store.h"
#include "services/language_client.h"

namespace player {

class CPlaylistEntryUI;
class CShortcutsWnd;

constexpr int kSkinResourceId = 108;
constexpr int kIconResourceId = 114;
constexpr uintptr_t kPositionTimer = 3;
constexpr platform::UINT kMsgPlaybackStarted = 1025;
constexpr platform::UINT kMsgPlaybackFinished = 1027;
constexpr platform::UINT kMsgPlayRequest = 1124;
constexpr platform::UINT kMsgNextEntry = 1129;
// Private to the player: durations of listed files were read.
constexpr platform::UINT kMsgDurationsKnown = 1132;
// Playlist entries: every state, and the entry playing now.
constexpr dui::DWORD kEntryTextColour = 0xFFC8C6CB;
constexpr dui::DWORD kPlayingEntryTextColour = 0xFF4FB4FF;
// Private to the player: an engine failure reported from an engine thread
// (wParam: the engine's code).
constexpr platform::UINT kMsgEngineFailure = 1131;
// Private to the player: the controller could not start a recording
// (CSDLAVPlayer::TakeFailedStart names it).
constexpr platform::UINT kMsgCannotPlay = 1134;
// Private to the player: close as the close button does, once no dialog or
// modal window is open any more.
constexpr platform::UINT kMsgCloseRequested = 1133;
constexpr uintptr_t kCloseRetryTimer = 4;
// The playlist files are written this long after a change, once for the
// changes made meanwhile.
constexpr uintptr_t kSavePlaylistTimer = 5;
constexpr unsigned kSavePlaylistDelayMs = 200;

// A window built from one skin file of the archive the main window opened.
class CXMLWnd : public dui::WindowImplBase {
 public:
  explicit CXMLWnd(std::u16string skinFile) : m_skinFile(std::move(skinFile)) {}

 protected:
  const char16_t* GetWindowClassName() const override { return u"XMLWnd"; }
  dui::CDuiString GetSkinFolder() override { return u""; }
  dui::CDuiString GetSkinFile() override { return m_skinFile; }

 private:
  std::u16string m_skinFile;
};

// The control hosting the video window; tells the controller its size.
class CVideoHostUI : public dui::CWndUI {
 public:
  explicit CVideoHostUI(CSDLAVPlayer* player) : m_player(player) {}
  void SetPos(platform::RECT rc, bool needInvalidate = true) override;

 private:
  CSDLAVPlayer* m_player;
};

class CDuiFrameWnd : public CXMLWnd {
 public:
  CDuiFrameWnd();
  ~CDuiFrameWnd() override;

  // Paths from the command line: added to the list, the first one played.
  void OpenAtStart(const std::vector<std::u16string>& paths);
  // A termination signal (SIGTERM, SIGINT, SIGHUP): the dialogs and modal
  // windows shown now close as their Cancel or close buttons would, then
  // this window as its close button does, which writes the playlist.
  void CloseOnSignal(int signal);
  // The face to open recordings with (0 up, 1 down, 2 left, 3 right); its
  // option is selected.
  void SetStartFace(int face);
  CSDLAVPlayer& Player() { return m_player; }
  const GpsPanel& Gps() const { return m_gps; }
  bool IsFullScreen() const { return m_fullScreen != 0; }
  // Saves what the screen shows of the whole window (the video drawn by the
  // engine included) as PNG; false on failure.
  bool SaveWindowPicture(const std::string& path);
  const playlist::PlaylistModel& Playlist() const { return m_model; }
  // The list of keys and mouse actions while it is open (F1 or ?).
  CShortcutsWnd* ShortcutsWindow() const { return m_shortcuts; }

 protected:
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return kSkinResourceId; }
  void InitWindow() override;
  void OnClick(dui::TNotifyUI& msg) override;
  void Notify(dui::TNotifyUI& msg) override;
  dui::CControlUI* CreateControl(const char16_t* className) override;
  platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
  platform::LRESULT ResponseDefaultKeyEvent(platform::WPARAM key) override;
  platform::LRESULT OnNcHitTest(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                                bool& handled) override;

 private:
  // -- main_frame.cpp: building and routing
  dui::CControlUI* Find(const char16_t* name) const { return m_PaintManager.FindControl(name); }
  void SetVisible(const char16_t* name, bool visible);
  void SetEnabled(const char16_t* name, bool enabled);
  dui::CControlUI* NewVideoHost();
  dui::CControlUI* NewChartHost();
  void ConnectPlayer();
  void ApplyLanguage();
  void CheckUpdateSchedule();
  void SizeForMonitor(int monitorWidth);
  void OnOwnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  bool OnClickPlayback(const dui::CDuiString& name);
  bool OnClickView(const dui::CDuiString& name);
  bool OnClickPlaylist(const dui::CDuiString& name);
  bool OnClickServices(const dui::CDuiString& name);
  void CloseWhenNothingIsOpen();

  // -- main_frame_playback.cpp
  void ShowDisplay(bool playing);
  void ShowMediaArea(bool playing);
  void OnGpsTrackLoaded(const std::u16string& path, bool hasFix);
  void ShowButtonsOnly(bool playing);
  void OnPlayRequest();
  void Pause();
  void Resume();
  void Stop();
  void GoTo(bool forward);
  void OnEndOfFile();
  void OnPositionTick();
  void OnSliderDragging(int value);
  bool OnSeek(void* param);
  void OnEngineFailure(int code);
  void OnCannotPlay(const std::u16string& path);
  void ShowCannotPlay(const std::string& path);
  void OnFailedStarts();
  // Text `number` (the fallback without the language plug-in), and below it
  // `detail` when given.
  void ShowMessage(int number, std::u16string_view caption, std::u16string_view fallback,
                   std::u16string_view detail = {});
  void RetireVideoWindow(platform::HWND window);
  void DestroyRetiredVideoWindows();

  // -- main_frame_playlist.cpp
  int FirstEntryIndex() const;
  bool StoredListArrived(bool wait);
  void StartListingStoredEntries();
  bool ListStoredEntries(int budgetMs);
  static gboolean WaitForStoredList(gpointer self);
  static gboolean ListStoredEntriesSlice(gpointer self);
  void FinishListing();
  void AddPaths(const std::vector<std::u16string>& paths, bool fromStore);
  void AddEntryNode(const std::u16string& path);
  void RemovePath(const std::u16string& path);
  void ClearPlaylist();
  std::u16string NextPath(bool forward);
  void SelectTreeIndex(int index, bool takeFocus);
  void OnItemActivate(dui::CControlUI* sender);
  void OnAddFiles();
  void OnOpenFile();
  std::u16string MediaFilters() const;
  void OnDeleteOne();
  void ShowPlayModeMenu();
  void OnDropFiles(platform::WPARAM drop);
  void PlayDropped(std::vector<std::u16string> paths);

  void OnPlaylistChanged(playlist::PlaylistModel::Change change);
  void SaveChangedPlaylist();

  // -- main_frame_entries.cpp
  void StartDurationProbe();
  void ShowEntryDetails(dui::CTreeNodeUI* entry, const std::u16string& path);
  void OnEntryShown(CPlaylistEntryUI* entry);
  void MarkPlayingEntry(bool playing);
  void ShowEntryDetailsOf(const std::u16string& path);
  void ShowAnsweredDurations();

  // -- main_frame_keys.cpp
  bool OnShortcutKeyDown(platform::WPARAM key);
  // PageUp/PageDown and the buttons by the slider: 3 s before the previous
  // or next harsh event.
  void JumpToEvent(bool forward);
  // The events of the recording on the slider, and the buttons enabled
  // when there are any.
  void ShowEventMarks();
  // F1 or ?: opens the list of keys and mouse actions, or closes it.
  void ToggleShortcuts();
  void OnArrowKeyUp(platform::WPARAM key);
  void StepVolume(int deltaPercent);
  bool PlaylistHasFocus() const;
  bool IsVisibleControl(const char16_t* name) const;

  // -- main_frame_view.cpp
  void ChooseFace(int face);
  void ChooseLayout(int layout, bool always);
  void ResetViews();
  void SetFullScreen(bool on);
  void ShowPlaylistPanel(bool show, bool turnViews);
  void Mute(bool mute);
  bool OnVolume(void* param);
  void StartCalibrationTool();
  void OpenHelp();
  void StartUpdater(bool scheduled);

  CSDLAVPlayer m_player;
  std::u16string m_playPath;
  controls::MySlider* m_seekSlider = nullptr;
  dui::CControlUI* m_timeLabel = nullptr;
  dui::CControlUI* m_pathLabel = nullptr;
  dui::CControlUI* m_gsensorPanel = nullptr;
  CVideoHostUI* m_videoHost = nullptr;
  // Video windows replaced by a play request, destroyed once no engine
  // draws into them any more.
  std::vector<platform::HWND> m_retiredVideoWindows;
  platform::WINDOWPLACEMENT m_savedPlacement;
  uint8_t m_fullScreen = 0;
  playlist::PlaylistModel m_model;  // m_playlist, m_curIndex, m_playMode, m_shuffle
  playlist::PlaylistWriter m_playlistWriter;
  bool m_listChanged = false, m_modeChanged = false;  // not handed to the writer yet
  bool m_saveArmed = false;
  // The stored list is read on a thread of its own and then listed in the
  // panel a slice at a time: entries [0, m_listedEntries) have their tree
  // entry; the source (a timer while the list is read, then at idle time)
  // lists on.
  std::future<playlist::PlaylistModel> m_storedList;
  size_t m_listedEntries = 0;
  guint m_listingSource = 0;
  int64_t m_durationSec = 0;
  platform::HWND m_chartWnd = nullptr;
  std::u16string m_pendingPath;
  services::LanguageClient m_lang;
  GpsPanel m_gps;
  bool m_keepStartPosition = false;  // the play request of a face change
  bool m_restartPaused = false;      // ... made while paused
  bool m_markPlaying = false;        // m_markedPath's entry is marked as playing
  std::u16string m_markedPath;
  // The file entries of the panel by their paths (a path is listed once).
  std::unordered_map<std::u16string, CPlaylistEntryUI*> m_entryOfPath;
  std::atomic<bool> m_durationsPosted{false};
  CShortcutsWnd* m_shortcuts = nullptr;  // deletes itself when its window goes
  std::unique_ptr<playlist::DurationProbe> m_durations;  // last: its thread posts to this window
};

}  // namespace player
