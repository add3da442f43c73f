// The two stored playlist files from arbitrary bytes: "ZUV.cfg" from the
// first bytes and "Playlist.kst" from all of them. Whatever is read must be
// a list the window can show (media files only, no repeats), must survive
// being written and read again unchanged, and must give next entries that
// exist in every play mode, also after removals with shuffled offsets queued.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "playlist/media_files.h"
#include "playlist/playlist_model.h"
#include "playlist/playlist_store.h"

namespace {

constexpr int kFirst = 2;  // tree index of the first entry in the shipped skin

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Listed(const playlist::PlaylistModel& model, const std::u16string& path) {
  for (const std::u16string& p : model.Paths()) {
    if (p == path) return true;
  }
  return false;
}

void WalkEveryMode(playlist::PlaylistModel* model) {
  for (int32_t mode : {int32_t{playlist::kSequence}, int32_t{playlist::kRandom}, int32_t{playlist::kSingleLoop}, model->PlayMode()}) {
    model->SetPlayMode(mode);
    for (int i = 0; i < 6; ++i) {
      const std::u16string next = model->NextPath(i % 3 != 0, kFirst);
      Check(next.empty() || Listed(*model, next));
      Check(model->CurIndex() == -1 || !model->PathAtTreeIndex(model->CurIndex(), kFirst).empty() || next.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  playlist::PlaylistModel model;
  model.SetRandomSource([seed = 7u]() mutable { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 8); });
  playlist::ParseModeBytes(bytes.substr(0, 8), &model);
  playlist::ParseListText(bytes, &model);
  model.ValidateCurIndex(kFirst);
  Check(model.CurIndex() == -1 || (model.CurIndex() >= kFirst && model.CurIndex() < kFirst + model.Count()));
  for (size_t i = 0; i < model.Paths().size(); ++i) {
    Check(playlist::IsMediaFile(model.Paths()[i]));
    for (size_t j = 0; j < i; ++j) Check(model.Paths()[j] != model.Paths()[i]);
  }

  playlist::PlaylistModel again;
  playlist::ParseModeBytes(playlist::ModeFileBytes(model), &again);
  playlist::ParseListText(playlist::ListFileText(model), &again);
  Check(again.Paths() == model.Paths());
  Check(again.PlayMode() == model.PlayMode() && again.CurIndex() == model.CurIndex());

  WalkEveryMode(&model);
  // Remove every other entry with the shuffle queue filled.
  model.SetPlayMode(playlist::kRandom);
  model.NextPath(true, kFirst);
  const std::vector<std::u16string> listed = model.Paths();
  for (size_t i = 0; i < listed.size(); i += 2) {
    const int offset = model.Remove(listed[i]);
    Check(offset >= 0);
    model.OnEntryRemoved(offset, kFirst);
  }
  WalkEveryMode(&model);
  return 0;
}
