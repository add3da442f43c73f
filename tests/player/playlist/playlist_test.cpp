// The playlist model (adding, removing, the next entry in each play mode)
// and its two stored files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "playlist/media_files.h"
#include "playlist/playlist_model.h"
#include "playlist/playlist_store.h"
#include "temp_folder.h"

namespace {

using playlist::PlaylistModel;

constexpr int kFirst = 2;  // tree index of the first entry in the shipped skin

TEST(MediaFilesTest, ExtensionAfterTheLastDotOfTheNameWithoutCase) {
  const struct {
    const char16_t* path;
    bool media;
  } cases[] = {
      {u"/media/user/NO.NAME/clip.mp4", true}, {u"/home/u/.hidden/clip.MP4", true}, {u"clip.Mp4", true},
      {u"/a/b.c/d.ts", true},                  {u"song.FLAC", true},                {u"/a/b.mp4/readme", false},
      {u"/a/b.mp4.txt", false},                {u"noextension", false},            {u"/a/b.m", false},
      {u"/a/b.p4", false},                     {u"", false},                        {u"x.*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(playlist::IsMediaFile(c.path), c.media);
  EXPECT_TRUE(playlist::IsMusicFile(u"a.mp3"));
  EXPECT_FALSE(playlist::IsMovieFile(u"a.mp3"));
}

TEST(PlaylistModelTest, AddKeepsOneOfEqualPathsAndSkipsOtherFiles) {
  PlaylistModel model;
  const auto shown = model.Add({u"/v/a.mp4", u"/v/a.mp4", u"/v/A.mp4", u"/v/notes.txt", u"/v/b.TS"}, false);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"/v/a.mp4", u"/v/A.mp4", u"/v/b.TS"}));
  EXPECT_EQ(model.Paths(), shown);
  // The stored list is shown without touching the list.
  EXPECT_EQ(model.Add(model.Paths(), true).size(), 3u);
  EXPECT_EQ(model.Count(), 3);
  EXPECT_EQ(model.Remove(u"/v/A.mp4"), 1);
  EXPECT_EQ(model.Remove(u"/v/A.mp4"), -1);
  EXPECT_EQ(model.PathAtTreeIndex(kFirst + 1, kFirst), u"/v/b.TS");
  EXPECT_EQ(model.PathAtTreeIndex(kFirst + 2, kFirst), u"");
}

TEST(PlaylistModelTest, SequenceStopsAtBothEndsAndSingleLoopRepeats) {
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
  model.SetCurIndex(kFirst + 2);
  EXPECT_EQ(model.NextPath(true, kFirst), u"");
  EXPECT_EQ(model.NextPath(false, kFirst), u"/b.mp4");
  EXPECT_EQ(model.CurIndex(), kFirst + 1);
  EXPECT_EQ(model.NextPath(false, kFirst), u"/a.mp4");
  EXPECT_EQ(model.NextPath(false, kFirst), u"");
  model.SetPlayMode(playlist::kSingleLoop);
  EXPECT_EQ(model.NextPath(true, kFirst), u"/a.mp4");
  model.SetCurIndex(-1);
  EXPECT_EQ(model.NextPath(false, kFirst), u"/a.mp4");
  PlaylistModel empty;
  EXPECT_EQ(empty.NextPath(true, kFirst), u"");
}

TEST(PlaylistModelTest, RandomPlaysEachEntryOncePerRefillAndSkipsRemovedOffsets) {
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4", u"/d.mp4"}, false);
  model.SetPlayMode(playlist::kRandom);
  int n = 0;
  model.SetRandomSource([&n] { return n++ * 7 + 3; });
  std::set<std::u16string> seen;
  for (int i = 0; i < 4; ++i) seen.insert(model.NextPath(true, kFirst));
  EXPECT_EQ(seen.size(), 4u);
  // Queued offsets beyond a shortened list are never used.
  for (int i = 0; i < 3; ++i) model.NextPath(true, kFirst);  // three of the next refill taken
  model.Remove(u"/a.mp4");
  model.Remove(u"/b.mp4");
  model.Remove(u"/c.mp4");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(model.NextPath(true, kFirst), u"/d.mp4");
}

TEST(PlaylistModelTest, CurrentIndexOutsideTheListBecomesNone) {
  PlaylistModel model;
  model.Add({u"/a.mp4"}, false);
  for (int index : {-5, 0, kFirst - 1, kFirst + 1, 99}) {
    model.SetCurIndex(index);
    model.ValidateCurIndex(kFirst);
    EXPECT_EQ(model.CurIndex(), -1) << index;
  }
  model.SetCurIndex(kFirst);
  model.ValidateCurIndex(kFirst);
  EXPECT_EQ(model.CurIndex(), kFirst);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PlaylistStoreTest, FilesRoundTripInTheirByteLayout) {
  TempFolder folder("store_roundtrip");
  PlaylistModel model;
  model.Add({u"/v/一.mp4", u"/v/b.ts"}, false);
  model.SetPlayMode(playlist::kRandom);
  model.SetCurIndex(3);
  ASSERT_TRUE(playlist::WriteModeFile(folder.File("ZUV.cfg"), model));
  ASSERT_TRUE(playlist::WriteListFile(folder.File("Playlist.kst"), model));
  EXPECT_EQ(ReadAll(folder.File("ZUV.cfg")), std::string("\x01\0\0\0\x03\0\0\0", 8));
  EXPECT_EQ(ReadAll(folder.File("Playlist.kst")), "/v/\xE4\xB8\x80.mp4\r\n/v/b.ts\r\n");
  PlaylistModel back;
  playlist::ReadModeFile(folder.File("ZUV.cfg"), &back);
  playlist::ReadListFile(folder.File("Playlist.kst"), &back);
  EXPECT_EQ(back.Paths(), model.Paths());
  EXPECT_EQ(back.PlayMode(), 1);
  EXPECT_EQ(back.CurIndex(), 3);
}

TEST(PlaylistStoreTest, DamagedFilesLoadWhatTheyCan) {
  TempFolder folder("store_damaged");
  const struct {
    std::string mode;
    int32_t playMode, curIndex;
  } modes[] = {{"", 0, -1}, {std::string("\x02\0", 2), 0, -1}, {std::string("\x02\0\0\0\x05", 5), 2, -1},
               {std::string("\x02\0\0\0\x05\0\0\0junk", 12), 2, 5}};
  for (const auto& m : modes) {
    WriteAll(folder.File("ZUV.cfg"), m.mode);
    PlaylistModel model;
    playlist::ReadModeFile(folder.File("ZUV.cfg"), &model);
    EXPECT_EQ(model.PlayMode(), m.playMode);
    EXPECT_EQ(model.CurIndex(), m.curIndex);
  }
  // Non-media lines, binary junk and a last line without its ending.
  const char junk[] = "/v/a.mp4\r\n\r\nnotes.txt\n/v/\xFF\xFE.mp4\r\n/v/x\0y.mp4\n/v/last.TS";
  WriteAll(folder.File("Playlist.kst"), std::string(junk, sizeof junk - 1));
  PlaylistModel model;
  playlist::ReadListFile(folder.File("Playlist.kst"), &model);
  EXPECT_EQ(model.Paths(), (std::vector<std::u16string>{u"/v/a.mp4", u"/v/last.TS"}));
  PlaylistModel missing;
  playlist::ReadListFile(folder.File("none.kst"), &missing);
  EXPECT_EQ(missing.Count(), 0);
}

TEST(PlaylistStoreTest, AFailedWriteLeavesTheOldListInPlace) {
  TempFolder folder("store_atomic");
  const std::string list = folder.File("Playlist.kst");
  WriteAll(list, "/v/old.mp4\r\n");
  // The folder cannot take the temporary file: nothing changes.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  PlaylistModel model;
  model.Add({u"/v/new.mp4"}, false);
  const bool written = playlist::WriteListFile(list, model);
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  if (getuid() != 0) EXPECT_FALSE(written);
  if (!written) EXPECT_EQ(ReadAll(list), "/v/old.mp4\r\n");
  // And no temporary file is left behind by a successful one.
  ASSERT_TRUE(playlist::WriteListFile(list, model));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
