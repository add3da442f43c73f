/*
 * Keeps the playlist paths, a set used to reject duplicates, the play mode, the current index, a
 * shuffle queue, and chooses the next path to play. The current index is a tree index: an entry's
 * offset in m_paths plus `first`, the tree position of the first entry, which callers pass in.
 * Remove returns the offset of the removed entry, and OnEntryRemoved then corrects the current
 * index. When the current entry itself is removed, its offset is kept so the next NextPath call
 * continues from that place.
 */
#include "playlist/playlist_model.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "playlist/media_files.h"

namespace playlist {

// Random numbers come from this callable; the default draws from std::rand, which RefillShuffle
// seeds.
PlaylistModel::PlaylistModel()
    : m_random([] { return std::rand(); }) {}

void PlaylistModel::SetPlayMode(int32_t mode) {
  if (mode == m_playMode) return;
  m_playMode = mode;
  Changed(Change::kMode);
}

void PlaylistModel::SetCurIndex(int32_t treeIndex) {
  // Choosing an index explicitly drops any remembered removed position, even when the index does
  // not change.
  m_removedCurrent = -1;
  if (treeIndex == m_curIndex) return;
  m_curIndex = treeIndex;
  Changed(Change::kMode);
}

void PlaylistModel::Clear() {
  m_removedCurrent = -1;
  if (m_paths.empty()) return;
  m_paths.clear();
  m_listed.clear();
  Changed(Change::kList);
}

std::vector<std::u16string> PlaylistModel::Add(const std::vector<std::u16string>& paths, bool fromStore) {
  std::vector<std::u16string> shown;
  for (const std::u16string& path : paths) {
    if (!IsMediaFile(path)) continue;
    if (!fromStore) {
      // Entries beyond kMaxEntries and duplicates are skipped. With fromStore true, paths are only
      // filtered and returned: nothing is stored and no change is reported.
      if (Count() >= kMaxEntries || !m_listed.insert(path).second) continue;
      m_paths.push_back(path);
    }
    shown.push_back(path);
  }
  if (!fromStore && !shown.empty()) Changed(Change::kList);
  return shown;
}

void PlaylistModel::TakeStoredList(PlaylistModel& stored) {
  // Stored entries come first, then this model's own entries that are neither duplicates nor over
  // the limit; stored {a,b} and own {b,c} give {a,b,c}. No change is reported.
  std::vector<std::u16string> later = std::exchange(m_paths, std::move(stored.m_paths));
  m_listed = std::move(stored.m_listed);
  stored.m_paths.clear();
  stored.m_listed.clear();
  for (std::u16string& path : later) {
    if (Count() < kMaxEntries && m_listed.insert(path).second) m_paths.push_back(std::move(path));
  }
}

int PlaylistModel::Remove(const std::u16string& path) {
  const auto it = std::find(m_paths.begin(), m_paths.end(), path);
  if (it == m_paths.end()) return -1;
  const int offset = static_cast<int>(it - m_paths.begin());
  m_listed.erase(path);
  m_paths.erase(it);
  Changed(Change::kList);
  return offset;
}

// Expects the offset that Remove returned. With first 2 and offset 1, a current index of 3 becomes
// -1 and the offset is kept, while 5 becomes 4.
void PlaylistModel::OnEntryRemoved(int offset, int first) {
  if (m_curIndex == first + offset) {
    SetCurIndex(-1);
    m_removedCurrent = offset;
  } else if (m_curIndex > first + offset) {
    SetCurIndex(m_curIndex - 1);
  }
}

std::u16string PlaylistModel::PathAtTreeIndex(int treeIndex, int first) const {
  const int offset = treeIndex - first;
  if (offset < 0 || offset >= Count()) return {};
  return m_paths[static_cast<size_t>(offset)];
}

void PlaylistModel::RefillShuffle() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const int count = Count();
  std::vector<int32_t> offsets(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) offsets[static_cast<size_t>(i)] = i;
  for (int i = 0; i < count; ++i) {
    // j may be any position of the whole list. With count 0 the loops do not run and the queue is
    // left empty.
    const int j = static_cast<int>(static_cast<unsigned>(m_random()) % static_cast<unsigned>(count));
    std::swap(offsets[static_cast<size_t>(i)], offsets[static_cast<size_t>(j)]);
  }
  m_shuffle.assign(offsets.begin(), offsets.end());
}

bool PlaylistModel::TakeShuffled(int* offset) {
  while (!m_shuffle.empty()) {
    const int32_t front = m_shuffle.front();
    m_shuffle.pop_front();
    // Queued offsets can point past the end after entries were removed; those are dropped.
    if (front >= 0 && front < Count()) return *offset = front, true;
  }
  return false;
}

std::u16string PlaylistModel::NextPath(bool forward, int first) {
  const int count = Count();
  // The remembered position is used by this one call only, whatever path it ends up returning.
  const int removed = std::exchange(m_removedCurrent, -1);
  if (count <= 0) return {};
  int a = m_curIndex == -1 ? first : m_curIndex;
  if (removed >= 0 && m_playMode != kRandom) {
    a = first + removed;  // the entry after the removed current one stands in its place
    // Sequence mode, first 0, removed offset 2: a becomes 1, and the step forward reaches 2. Going
    // backward, a stays 2 and the step reaches 1.
    if (m_playMode == kSequence && forward) --a;  // one step forward lands on it
  }
  if (m_playMode == kRandom) {
    int offset = 0;
    if (!TakeShuffled(&offset)) {
      RefillShuffle();
      // Once refilled from a non-empty list, the queue holds every offset, so this second take
      // succeeds.
      TakeShuffled(&offset);
    }
    a = first + offset;
  } else if (m_playMode == kSequence) {
    a += forward ? 1 : -1;
    if (a >= first + count || a < first) return {};
  }
  // Single loop keeps the entry; one that no longer exists ends playback.
  const std::u16string path = PathAtTreeIndex(a, first);
  if (!path.empty()) SetCurIndex(a);
  return path;
}

void PlaylistModel::ValidateCurIndex(int first) {
  // An index outside [first, first + Count()) is cleared to -1.
  if (m_curIndex < first || m_curIndex >= first + Count()) SetCurIndex(-1);
}

}  // namespace playlist
