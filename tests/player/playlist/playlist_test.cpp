// The playlist model (adding, removing, the next entry in each play mode)
// and its two stored files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <set>
#include <thread>

#include "platform/text.h"
#include "playlist/duration_probe.h"
#include "playlist/media_files.h"
#include "playlist/playlist_model.h"
#include "playlist/playlist_store.h"
#include "silent_server.h"
#include "temp_folder.h"
#include "waiting_pipe.h"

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

// Next path at the ends of a three-entry list, per mode and direction.
TEST(PlaylistModelTest, NextPathAtTheEndsOfTheListPerMode) {
  const struct {
    int32_t mode;
    int32_t cur;  // tree index, -1 none
    bool forward;
    const char16_t* next;
    int32_t curAfter;
  } cases[] = {
      {playlist::kSequence, -1, true, u"/b.mp4", kFirst + 1},  // none current counts as the first
      {playlist::kSequence, kFirst, true, u"/b.mp4", kFirst + 1},
      {playlist::kSequence, kFirst + 2, true, u"", kFirst + 2},  // last, forward: stops
      {playlist::kSequence, kFirst, false, u"", kFirst},         // first, backward: stops
      {playlist::kSequence, -1, false, u"", -1},
      {playlist::kSequence, kFirst + 2, false, u"/b.mp4", kFirst + 1},
      {playlist::kSingleLoop, kFirst + 2, true, u"/c.mp4", kFirst + 2},
      {playlist::kSingleLoop, kFirst, false, u"/a.mp4", kFirst},
      {playlist::kSingleLoop, -1, true, u"/a.mp4", kFirst},
      {7, kFirst + 1, true, u"/b.mp4", kFirst + 1},  // an unknown stored mode repeats too
  };
  for (const auto& c : cases) {
    PlaylistModel model;
    model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
    model.SetPlayMode(c.mode);
    model.SetCurIndex(c.cur);
    EXPECT_EQ(model.NextPath(c.forward, kFirst), c.next) << c.mode << " " << c.cur << " " << c.forward;
    EXPECT_EQ(model.CurIndex(), c.curAfter) << c.mode << " " << c.cur << " " << c.forward;
  }
}

// The current entry removed (a file that cannot be played, or the user's
// Delete): the entry that took its place comes next, not the one after it.
TEST(PlaylistModelTest, TheNextPathAfterTheCurrentEntryWasRemoved) {
  const struct {
    int32_t mode;
    const char16_t* removed;  // the current entry, removed
    bool forward;
    const char16_t* next;
  } cases[] = {
      {playlist::kSequence, u"/a.mp4", true, u"/b.mp4"},  {playlist::kSequence, u"/b.mp4", true, u"/c.mp4"},
      {playlist::kSequence, u"/c.mp4", true, u""},        {playlist::kSequence, u"/b.mp4", false, u"/a.mp4"},
      {playlist::kSequence, u"/a.mp4", false, u""},       {playlist::kSingleLoop, u"/b.mp4", true, u"/c.mp4"},
      {playlist::kSingleLoop, u"/c.mp4", true, u""},
  };
  for (const auto& c : cases) {
    PlaylistModel model;
    model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
    model.SetPlayMode(c.mode);
    const int offset = static_cast<int>(
        std::find(model.Paths().begin(), model.Paths().end(), c.removed) - model.Paths().begin());
    model.SetCurIndex(kFirst + offset);
    model.OnEntryRemoved(model.Remove(c.removed), kFirst);
    EXPECT_EQ(model.CurIndex(), -1);
    EXPECT_EQ(model.NextPath(c.forward, kFirst), c.next) << c.mode << " " << platform::Utf16ToUtf8(c.removed);
    // Only the first move goes on from the removed entry.
    if (*c.next) {
      EXPECT_EQ(model.PathAtTreeIndex(model.CurIndex(), kFirst), c.next);
    }
  }
  // A later entry removed moves the current one up with its entry.
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
  model.SetCurIndex(kFirst + 2);
  model.OnEntryRemoved(model.Remove(u"/a.mp4"), kFirst);
  EXPECT_EQ(model.PathAtTreeIndex(model.CurIndex(), kFirst), u"/c.mp4");
}

// Random mode at the ends: each entry once per refill in either direction,
// and the first pick of a refill may be the entry just played.
TEST(PlaylistModelTest, RandomRefillsCoverTheListWhateverTheDirection) {
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
  model.SetPlayMode(playlist::kRandom);
  model.SetCurIndex(kFirst + 2);
  model.SetRandomSource([] { return 0; });  // swaps i with 0: a fixed order
  for (int refill = 0; refill < 3; ++refill) {
    std::multiset<std::u16string> seen;
    for (int i = 0; i < 3; ++i) {
      const std::u16string next = model.NextPath(i % 2 == 0, kFirst);
      seen.insert(next);
      EXPECT_EQ(model.PathAtTreeIndex(model.CurIndex(), kFirst), next);
    }
    EXPECT_EQ(seen, (std::multiset<std::u16string>{u"/a.mp4", u"/b.mp4", u"/c.mp4"})) << refill;
  }
  // A list emptied while offsets are queued ends playback.
  model.NextPath(true, kFirst);
  model.Clear();
  EXPECT_EQ(model.NextPath(true, kFirst), u"");
}

// Removing entries in random mode: the queue never names a removed or
// shifted-out offset, and the entries left all still come.
TEST(PlaylistModelTest, RemovalDuringRandomModeNeverPlaysARemovedEntry) {
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4", u"/d.mp4", u"/e.mp4"}, false);
  model.SetPlayMode(playlist::kRandom);
  unsigned seed = 11;
  model.SetRandomSource([&seed] { return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 8); });
  model.NextPath(true, kFirst);  // a refill of five queued, one taken
  model.Remove(u"/e.mp4");
  model.Remove(u"/b.mp4");
  std::set<std::u16string> rest;
  for (int i = 0; i < 12; ++i) {
    const std::u16string next = model.NextPath(true, kFirst);
    ASSERT_FALSE(next.empty());
    EXPECT_NE(next, u"/e.mp4");
    EXPECT_NE(next, u"/b.mp4");
    rest.insert(next);
  }
  EXPECT_EQ(rest, (std::set<std::u16string>{u"/a.mp4", u"/c.mp4", u"/d.mp4"}));
}

// Removing an entry before the current one keeps the current entry
// current; removing the current one leaves none.
TEST(PlaylistModelTest, RemovalKeepsTheCurrentEntry) {
  PlaylistModel model;
  model.Add({u"/a.mp4", u"/b.mp4", u"/c.mp4"}, false);
  model.SetCurIndex(kFirst + 2);
  model.OnEntryRemoved(model.Remove(u"/a.mp4"), kFirst);
  EXPECT_EQ(model.PathAtTreeIndex(model.CurIndex(), kFirst), u"/c.mp4");
  model.OnEntryRemoved(model.Remove(u"/c.mp4"), kFirst);
  EXPECT_EQ(model.CurIndex(), -1);
  model.SetCurIndex(kFirst);
  model.Add({u"/d.mp4"}, false);
  model.OnEntryRemoved(model.Remove(u"/d.mp4"), kFirst);
  EXPECT_EQ(model.CurIndex(), kFirst);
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

// What a restart sees: order, mode and current entry, paths with spaces
// and non-ASCII letters, and a list whose last line has no ending.
TEST(PlaylistStoreTest, ARestartKeepsOrderModeAndCurrentEntry) {
  TempFolder folder("store_restart");
  const std::vector<std::u16string> paths = {u"/media/Ärger und Öl/clip 01.MP4", u"/v/z.ts", u"/v/行车 记录.mp4",
                                             u"/v/a b/ c .mov"};
  PlaylistModel model;
  model.Add(paths, false);
  model.SetPlayMode(playlist::kSingleLoop);
  model.SetCurIndex(kFirst + 2);
  ASSERT_TRUE(playlist::WriteModeFile(folder.File("ZUV.cfg"), model));
  ASSERT_TRUE(playlist::WriteListFile(folder.File("Playlist.kst"), model));
  PlaylistModel back;
  playlist::ReadModeFile(folder.File("ZUV.cfg"), &back);
  playlist::ReadListFile(folder.File("Playlist.kst"), &back);
  back.ValidateCurIndex(kFirst);
  EXPECT_EQ(back.Paths(), paths);
  EXPECT_EQ(back.PlayMode(), playlist::kSingleLoop);
  EXPECT_EQ(back.NextPath(true, kFirst), u"/v/行车 记录.mp4");

  // Written by hand: LF only, no ending on the last line, a duplicate.
  WriteAll(folder.File("Playlist.kst"), "/v/a b.mp4\n/v/a b.mp4\r\n/v/\xC3\xA9t\xC3\xA9.ts");
  PlaylistModel handmade;
  playlist::ReadListFile(folder.File("Playlist.kst"), &handmade);
  EXPECT_EQ(handmade.Paths(), (std::vector<std::u16string>{u"/v/a b.mp4", u"/v/été.ts"}));
}

// File names are bytes: one that is not UTF-8 is written as it is on the
// disk and read back unchanged.
TEST(PlaylistStoreTest, ANameThatIsNotUtf8IsKeptByteForByte) {
  TempFolder folder("store_bytes");
  const std::string odd = "/media/card/DCIM/caf\xE9 \xB3\xB5.mp4";  // Latin-1 and GBK bytes
  PlaylistModel model;
  model.Add({platform::Utf8ToUtf16(odd), u"/v/b.ts"}, false);
  ASSERT_EQ(model.Paths().size(), 2u);
  ASSERT_TRUE(playlist::WriteListFile(folder.File("Playlist.kst"), model));
  EXPECT_EQ(ReadAll(folder.File("Playlist.kst")), odd + "\r\n/v/b.ts\r\n");
  PlaylistModel back;
  playlist::ReadListFile(folder.File("Playlist.kst"), &back);
  EXPECT_EQ(back.Paths(), model.Paths());
  EXPECT_EQ(platform::Utf16ToUtf8(back.Paths().front()), odd);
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
  // Non-media lines, control characters and a last line without its
  // ending; a name that is not UTF-8 is a name all the same.
  const char junk[] = "/v/a.mp4\r\n\r\nnotes.txt\n/v/\xFF\xFE.mp4\r\n/v/x\0y.mp4\n/v/\x1B[2J.mp4\n/v/last.TS";
  WriteAll(folder.File("Playlist.kst"), std::string(junk, sizeof junk - 1));
  PlaylistModel model;
  playlist::ReadListFile(folder.File("Playlist.kst"), &model);
  EXPECT_EQ(model.Paths(), (std::vector<std::u16string>{u"/v/a.mp4", u"/v/\xDCFF\xDCFE.mp4", u"/v/last.TS"}));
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
  if (getuid() != 0) {
    EXPECT_FALSE(written);
  }
  if (!written) {
    EXPECT_EQ(ReadAll(list), "/v/old.mp4\r\n");
  }
  // And no temporary file is left behind by a successful one.
  ASSERT_TRUE(playlist::WriteListFile(list, model));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// What one line and the whole list may hold is bounded: a line longer
// than a path can be names no file, and the list takes at most
// kMaxEntries paths (the duplicate check keeps up with that many).
TEST(PlaylistModelTest, LinesAndTheListAreBounded) {
  const std::string longLine = "/v/" + std::string(5000, 'x') + ".mp4";
  PlaylistModel parsed;
  playlist::ParseListText("/v/a.mp4\r\n" + longLine + "\r\n/v/b.mp4\r\n", &parsed);
  EXPECT_EQ(parsed.Paths(), (std::vector<std::u16string>{u"/v/a.mp4", u"/v/b.mp4"}));

  std::vector<std::u16string> many;
  for (int i = 0; i < playlist::kMaxEntries + 10; ++i) many.push_back(u"/v/" + platform::Utf8ToUtf16(std::to_string(i)) + u".mp4");
  PlaylistModel model;
  EXPECT_EQ(model.Add(many, false).size(), static_cast<size_t>(playlist::kMaxEntries));
  EXPECT_EQ(model.Count(), playlist::kMaxEntries);
  EXPECT_TRUE(model.Add({u"/v/one more.mp4"}, false).empty());
  EXPECT_EQ(model.Remove(u"/v/0.mp4"), 0);
  EXPECT_EQ(model.Add({u"/v/one more.mp4", u"/v/1.mp4"}, false), (std::vector<std::u16string>{u"/v/one more.mp4"}));
}

// The stored list, read on another thread, goes in front of what was added
// meanwhile (the command line's files), without a second copy of a path.
TEST(PlaylistModelTest, TheStoredListGoesInFrontOfWhatWasAddedMeanwhile) {
  PlaylistModel model, stored;
  int changes = 0;
  model.SetChangeListener([&](PlaylistModel::Change) { ++changes; });
  model.Add({u"/v/new.mp4", u"/v/b.mp4"}, false);
  stored.Add({u"/v/a.mp4", u"/v/b.mp4"}, false);
  changes = 0;
  model.TakeStoredList(stored);
  EXPECT_EQ(model.Paths(), (std::vector<std::u16string>{u"/v/a.mp4", u"/v/b.mp4", u"/v/new.mp4"}));
  EXPECT_EQ(changes, 0) << "the files hold the stored list already";
  EXPECT_TRUE(stored.Paths().empty());
  EXPECT_TRUE(model.Add({u"/v/a.mp4", u"/v/new.mp4"}, false).empty());
}

// Every change of what the stored files hold is told, as what it touched:
// the list of paths, or the mode and current entry. What changes nothing
// is not told.
TEST(PlaylistModelTest, ChangesAreToldByTheFileTheyTouch) {
  using Change = PlaylistModel::Change;
  PlaylistModel model;
  std::vector<Change> told;
  model.SetChangeListener([&](Change change) { told.push_back(change); });
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<Change> expected;
  } cases[] = {
      {"add", [&] { model.Add({u"/v/a.mp4", u"/v/b.mp4", u"/v/c.mp4"}, false); }, {Change::kList}},
      {"add listed", [&] { model.Add({u"/v/a.mp4", u"/v/notes.txt"}, false); }, {}},
      {"show stored", [&] { model.Add(model.Paths(), true); }, {}},
      {"next", [&] { model.NextPath(true, kFirst); }, {Change::kMode}},
      {"mode", [&] { model.SetPlayMode(playlist::kRandom); }, {Change::kMode}},
      {"same mode", [&] { model.SetPlayMode(playlist::kRandom); }, {}},
      {"same entry", [&] { model.SetCurIndex(model.CurIndex()); }, {}},
      {"remove after the current", [&] { model.OnEntryRemoved(model.Remove(u"/v/c.mp4"), kFirst); }, {Change::kList}},
      {"remove before the current", [&] { model.OnEntryRemoved(model.Remove(u"/v/a.mp4"), kFirst); },
       {Change::kList, Change::kMode}},  // the current entry moved up
      {"clear", [&] { model.Clear(); }, {Change::kList}},
      {"clear empty", [&] { model.Clear(); }, {}},
  };
  for (const auto& c : cases) {
    told.clear();
    c.act();
    EXPECT_EQ(told, c.expected) << c.what;
  }
}

// The writer writes the newest contents handed over, in the background;
// Flush waits for it and says whether the writes since the last one worked.
TEST(PlaylistStoreTest, TheWriterKeepsTheNewestContents) {
  TempFolder folder("writer");
  {
    playlist::PlaylistWriter writer(folder.path() + "/");
    for (int i = 0; i < 50; ++i) writer.WriteList("/v/" + std::to_string(i) + ".mp4\r\n");
    writer.WriteMode(std::string("\x01\0\0\0\x03\0\0\0", 8));
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(ReadAll(folder.File("Playlist.kst")), "/v/49.mp4\r\n");
    EXPECT_EQ(ReadAll(folder.File("ZUV.cfg")).size(), 8u);
    writer.WriteList("/v/last.mp4\r\n");
  }  // the end writes what is pending
  EXPECT_EQ(ReadAll(folder.File("Playlist.kst")), "/v/last.mp4\r\n");
  playlist::PlaylistWriter writer(folder.path() + "/no such folder/");
  writer.WriteList("/v/a.mp4\r\n");
  EXPECT_FALSE(writer.Flush());
  EXPECT_TRUE(writer.Flush()) << "a failure is told once";
}

TEST(EntryTextTest, NameAndExtensionEachCutTo255) {
  EXPECT_EQ(playlist::EntryText(u"/v/a b/clip 01.MP4"), u"clip 01.MP4");
  EXPECT_EQ(playlist::EntryText(u"noext"), u"noext");
  const std::u16string longName(300, u'n'), longExt(300, u'e');
  EXPECT_EQ(playlist::EntryText(u"/v/" + longName + u"." + longExt),
            std::u16string(255, u'n') + u"." + std::u16string(254, u'e'));
  EXPECT_EQ(playlist::DurationText(0), u"0:00");
  EXPECT_EQ(playlist::DurationText(605), u"10:05");
  EXPECT_EQ(playlist::DurationText(3600 + 62), u"1:01:02");
  EXPECT_EQ(playlist::DurationText(playlist::kDurationUnknown), u"");
}

// Durations come from the container; what cannot be read stays unknown,
// and each path is read once however often it is asked for.
TEST(DurationProbeTest, ReadsEachPathOnceOffTheCallersThread) {
  TempFolder folder("durations");
  const std::string broken = folder.File("broken.mp4");
  WriteAll(broken, "not a recording");
  EXPECT_EQ(playlist::ReadMediaDurationSeconds(broken), playlist::kDurationUnknown);
  EXPECT_EQ(playlist::ReadMediaDurationSeconds(folder.File("missing.mp4")), playlist::kDurationUnknown);
#ifdef KESTRA_SAMPLES_DIR
  const std::string sample = std::string(KESTRA_SAMPLES_DIR) + "/front_1080p30.mp4";
  if (platform::FileExists(sample)) {
    EXPECT_GT(playlist::ReadMediaDurationSeconds(sample), 0);
  }
#endif

  std::mutex guard;
  std::condition_variable done;
  int reads = 0, ready = 0;
  const auto caller = std::this_thread::get_id();
  playlist::DurationProbe probe(
      [&] {
        std::lock_guard<std::mutex> lock(guard);
        ++ready;
        done.notify_all();
      },
      [&](const std::string& path) -> int64_t {
        EXPECT_NE(std::this_thread::get_id(), caller);
        std::lock_guard<std::mutex> lock(guard);
        ++reads;
        return path.find("bad") != std::string::npos ? playlist::kDurationUnknown : 42;
      });
  for (int i = 0; i < 3; ++i) {
    probe.Request(u"/v/a.mp4");
    probe.Request(u"/v/bad.mp4");
  }
  std::unique_lock<std::mutex> lock(guard);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return ready == 1; }));
  lock.unlock();
  EXPECT_EQ(probe.Known(u"/v/a.mp4"), 42);
  EXPECT_EQ(probe.Known(u"/v/bad.mp4"), playlist::kDurationUnknown);
  EXPECT_EQ(probe.Known(u"/v/never.mp4"), playlist::kDurationUnknown);
  lock.lock();
  EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return reads == 2; }));
}

// A named pipe is refused before it is opened (opening it waited for a
// writer for good), and a server that never answers holds up neither a
// read past its stop nor the probe's end: a playlist line naming either
// kept the player from ever closing.
TEST(DurationProbeTest, PipesAndSilentServersHoldNothingUp) {
  TempFolder folder("duration-waits");
  testsupport::WaitingPipe fifo(folder.File("pipe.mp4"), std::chrono::seconds(5));
  ASSERT_TRUE(fifo.made());
  EXPECT_EQ(playlist::ReadMediaDurationSeconds(fifo.path()), playlist::kDurationUnknown);
  EXPECT_FALSE(fifo.SomethingWaited()) << "the read waited for a writer of the pipe";

  testsupport::SilentServer server;
  const auto start = std::chrono::steady_clock::now();
  {
    playlist::DurationProbe probe([] {});
    probe.Request(platform::Utf8ToUtf16(server.Url("http", "clip.mp4")));
    for (int i = 0; i < 500 && server.accepted() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.accepted(), 1);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the probe's end waited for the server";
}

}  // namespace
