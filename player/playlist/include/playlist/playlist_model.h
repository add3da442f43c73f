#pragma once
// The playlist behind the main window's tree: the ordered paths, the play
// mode, the current entry and the shuffle queue, with the rules that pick
// the next entry. GUI-free; the window mirrors it in `treePlaylist`.
//
// Indices: the window's tree shows entry k at tree index `first` + k, and
// the current entry is kept as that tree index (the stored "ZUV.cfg" holds
// it so), -1 when there is none. The window says where `first` is.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace playlist {

enum PlayMode : int32_t { kSequence = 0, kRandom = 1, kSingleLoop = 2 };

// The most entries a playlist holds; paths added beyond it are left out.
constexpr int kMaxEntries = 100'000;

class PlaylistModel {
 public:
  // Random numbers for the shuffle (rand() after srand(time) by default);
  // tests give a fixed sequence.
  using RandomSource = std::function<int()>;
  // What a change touched: the list of paths ("Playlist.kst") or the play
  // mode and current entry ("ZUV.cfg").
  enum class Change { kList, kMode };
  using ChangeListener = std::function<void(Change)>;
  PlaylistModel();

  const std::vector<std::u16string>& Paths() const { return m_paths; }
  int Count() const { return static_cast<int>(m_paths.size()); }
  int32_t PlayMode() const { return m_playMode; }
  void SetPlayMode(int32_t mode);
  int32_t CurIndex() const { return m_curIndex; }
  void SetCurIndex(int32_t treeIndex);
  void SetRandomSource(RandomSource source) { m_random = std::move(source); }
  // Called after every change of what the stored files hold.
  void SetChangeListener(ChangeListener listener) { m_changed = std::move(listener); }

  // Adds the media files among `paths` in order and returns those that get a
  // tree entry. Unless `fromStore`, a path already listed (exact comparison)
  // is skipped and the others are appended while the list holds fewer than
  // kMaxEntries; with `fromStore` the list is left as it is (the stored
  // list is being shown).
  std::vector<std::u16string> Add(const std::vector<std::u16string>& paths, bool fromStore);
  // Takes over the list of `stored` (read from the files on another
  // thread), in front of what this list holds, as one change of nothing:
  // the files hold it already. `stored` is left empty.
  void TakeStoredList(PlaylistModel& stored);
  // Offset of the removed path, -1 when it is not listed.
  int Remove(const std::u16string& path);
  // After entry `offset` left the tree: a later current entry moved up one
  // place, and a removed current entry is none; the next path then goes on
  // from where it was (the entry that took its place comes next).
  void OnEntryRemoved(int offset, int first);
  // Empties the list; the current index and the shuffle queue stay.
  void Clear();
  // The entry at a tree index, empty when that index names none.
  std::u16string PathAtTreeIndex(int treeIndex, int first) const;

  // The next path in the play mode and direction, or empty text (end of the
  // list in sequence mode, or an empty list). Moves the current index.
  std::u16string NextPath(bool forward, int first);
  // A current index that names no entry becomes -1.
  void ValidateCurIndex(int first);

 private:
  void RefillShuffle();
  // Front offsets of the queue that name no entry (removed since) are dropped.
  bool TakeShuffled(int* offset);

  void Changed(Change change) const {
    if (m_changed) m_changed(change);
  }

  std::vector<std::u16string> m_paths;
  std::unordered_set<std::u16string> m_listed;  // m_paths, for the duplicate check
  int32_t m_playMode = kSequence;
  int32_t m_curIndex = -1;
  int m_removedCurrent = -1;  // offset of the current entry just removed, -1 none
  std::deque<int32_t> m_shuffle;
  RandomSource m_random;
  ChangeListener m_changed;
};

}  // namespace playlist
