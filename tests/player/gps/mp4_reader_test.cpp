// The MP4 side of the GPS reader on hand-made files: which source wins, the
// block conversion, 64-bit sizes and offsets, and malformed boxes.

#include <gtest/gtest.h>

#include <cmath>

#include "gps/gps_reader.h"
#include "gps/mp4_box_reader.h"
#include "gps_fixtures.h"

using namespace gpsfixture;
using gps::GpsRecord;

namespace {

// Builds MP4 files byte by byte with the fixture helpers and checks the reader against them.
// ReadMp4 and BoxAndSubtitleFile give most tests a whole-file path. WalkMp4 is called directly
// where a test needs the box layout rather than the records, and ConvertGpsBlock is fed one
// block's bytes to check the unit conversion on its own. Offsets returned by Mp4File::AddData are
// written into the index or chunk-offset boxes before Finish adds the box part, so each offset
// points at data already in the file. CountedSource wraps the in-memory source to count reads for
// the long-index test.
std::vector<GpsRecord> ReadMp4(const std::string& bytes) {
  return gps::ReadMp4Records(Source(bytes), gps::QuietTrace);
}

// A file with a 'gps ' index of `blocks` and a subtitle track of `records`.
std::string BoxAndSubtitleFile(const std::vector<BlockFix>& blocks, const std::vector<GpsRecord>& records) {
  Mp4File file;
  std::vector<uint32_t> blockOffsets, chunkOffsets;
  for (const BlockFix& b : blocks) blockOffsets.push_back(file.AddData(GpsBlock(b)));
  for (const GpsRecord& r : records) chunkOffsets.push_back(file.AddData(RecordBytes(r)));
  std::string moov = Box("mvhd", std::string(100, '\0'));
  // With no blocks the 'gps ' box is left out entirely, so the same helper also builds the
  // subtitle-only file.
  if (!blocks.empty()) moov += GpsIndex(blockOffsets);
  return file.Finish(moov + Track("sbtl", Stco(chunkOffsets)));
}

TEST(Mp4ReaderTest, GpsIndexBeatsTheSubtitleTrack) {
  const std::vector<GpsRecord> subtitles = {Record(0, 'A'), Record(1, 'A')};
  std::vector<BlockFix> blocks(3);
  // Block seconds 10, 11 and 12 differ from the subtitle records' 0 and 1, so three records with
  // these seconds can only have come from the index.
  for (int i = 0; i < 3; ++i) blocks[i].second = 10 + i;
  const std::vector<GpsRecord> records = ReadMp4(BoxAndSubtitleFile(blocks, subtitles));
  ASSERT_EQ(records.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].second, 10 + i);

  const std::vector<GpsRecord> fromSubtitles = ReadMp4(BoxAndSubtitleFile({}, subtitles));
  ASSERT_EQ(fromSubtitles.size(), 2u);
  // memcmp over the whole struct: a subtitle record comes back with every byte as written.
  EXPECT_EQ(std::memcmp(&fromSubtitles[1], &subtitles[1], sizeof(GpsRecord)), 0);
}

TEST(Mp4ReaderTest, BlockConversionUnpacksDegreesAndKnots) {
  BlockFix fix;
  fix.latitude = 530.25f, fix.longitude = 930.0f, fix.knots = 10;
  fix.course = 271.5f, fix.gx = -12, fix.gy = 34, fix.gz = 1000;
  fix.year = 24, fix.month = 6, fix.day = 15, fix.hour = 10, fix.minute = 30, fix.second = 7;
  const std::string block = GpsBlock(fix);
  // The fixture block's first 44 bytes are skipped so the pointer lands where ConvertGpsBlock
  // starts reading.
  const GpsRecord r = gps::ConvertGpsBlock(reinterpret_cast<const uint8_t*>(block.data()) + 44, 0, gps::QuietTrace);
  // 530.25 is degrees times 100 plus minutes: 5 degrees and 30.25 minutes give 5 + 30.25 / 60 =
  // 5.5041666. The exact match against a float-rounded value shows the result passes through
  // float.
  EXPECT_EQ(r.latitude, double(float(5 + 0.3025L * 100 / 60)));
  EXPECT_NEAR(r.latitude, 5.5041666, 1e-6);
  // 930.0 is 9 degrees 30 minutes, exactly 9.5.
  EXPECT_EQ(r.longitude, 9.5);
  // 10 knots is 18.52 km/h, which is stored as metres per second.
  EXPECT_NEAR(r.speed, 18.52 / 3.6, 1e-6);
  EXPECT_EQ(r.Status, 'A');
  EXPECT_EQ(r.nsInd, 'N');
  EXPECT_EQ(r.ewInd, 'E');
  EXPECT_EQ(r.heading, 271.5);
  EXPECT_EQ(r.gx, -12);
  EXPECT_EQ(r.gy, 34);
  EXPECT_EQ(r.gz, 1000);
  EXPECT_EQ(r.year * 10000 + r.month * 100 + r.day, 240615);
  EXPECT_EQ(r.hour * 3600 + r.minute * 60 + r.second, 10 * 3600 + 30 * 60 + 7);
}

// Older cameras end their blocks after the speed: a last block cut there
// by the end of the file still gives its fix, with course and G-sensor zero.
TEST(Mp4ReaderTest, BlockEndingAfterTheSpeedStillGivesItsFix) {
  BlockFix fix;
  fix.course = 90, fix.gz = 1000;
  const auto fileWithBlockAt = [](uint32_t at) { return Mp4File().Finish(GpsIndex({at})); };
  // The file's length does not depend on the offset written into the index. A first build at
  // offset 0 gives that length, and the second build points the single entry at its own end, where
  // the block is appended.
  const std::string head = fileWithBlockAt(uint32_t(fileWithBlockAt(0).size()));
  // Only the first 88 bytes of the block are kept, so it ends after the speed.
  const std::vector<GpsRecord> records = ReadMp4(head + GpsBlock(fix).substr(0, 88));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Status, 'A');
  EXPECT_NEAR(records[0].speed, 18.52 / 3.6, 1e-6);
  EXPECT_EQ(records[0].heading, 0);
  EXPECT_EQ(records[0].gz, 0);
}

TEST(Mp4ReaderTest, BlockIndicatorsBecomeTheirCanonicalLetters) {
  struct Case {
    char status, ns, ew;
    char wantStatus, wantNs, wantEw;
  };
  const Case cases[] = {
      {'A', 'N', 'E', 'A', 'N', 'E'},
      {'a', 'n', 'e', 'V', 'S', 'W'},  // only the exact upper-case letters count
      {'V', 'S', 'W', 'V', 'S', 'W'},
      {'\0', '\0', '\0', 'V', 'S', 'W'},
  };
  // Lower-case and zero indicators fall to V, S and W, the same as explicit no-fix, south and
  // west.
  for (const Case& c : cases) {
    BlockFix fix;
    fix.status = c.status, fix.ns = c.ns, fix.ew = c.ew;
    const std::string block = GpsBlock(fix);
    const GpsRecord r = gps::ConvertGpsBlock(reinterpret_cast<const uint8_t*>(block.data()) + 44, 0, gps::QuietTrace);
    // The raw byte is streamed as a number so that a zero indicator still shows in a failure
    // message.
    EXPECT_EQ(r.Status, c.wantStatus) << int(c.status);
    EXPECT_EQ(r.nsInd, c.wantNs) << int(c.ns);
    EXPECT_EQ(r.ewInd, c.wantEw) << int(c.ew);
  }
}

TEST(Mp4ReaderTest, FirstSubtitleTrackInFileOrderIsRead) {
  Mp4File file;
  const uint32_t video = file.AddData(RecordBytes(Record(99, 'A')));
  const uint32_t first = file.AddData(RecordBytes(Record(1, 'A')));
  const uint32_t second = file.AddData(RecordBytes(Record(2, 'A')));
  // The video track's chunk is never read. The first 'sbtl' track lists the same chunk twice and
  // gives two records, and the second 'sbtl' track is ignored.
  const std::string bytes = file.Finish(Track("vide", Stco({video})) + Track("sbtl", Stco({first, first})) +
                                        Track("sbtl", Stco({second})));
  const std::vector<GpsRecord> records = ReadMp4(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second, 1);
  EXPECT_EQ(records[1].second, 1);
}

TEST(Mp4ReaderTest, SixtyFourBitSizesAndChunkOffsetsAreRead) {
  Mp4File file;
  const uint32_t a = file.AddData(RecordBytes(Record(4, 'A')));
  const uint32_t b = file.AddData(RecordBytes(Record(5, 'V')));
  std::string bytes = file.Finish("");
  // Finish("") ends with an empty 'moov', which is just its 8-byte header. It is replaced by a
  // 'moov' with 64-bit sizes whose chunk offsets come from 'co64'.
  bytes.resize(bytes.size() - 8);  // drop the empty 'moov'
  bytes += Box64("moov", Box64("trak", Box("mdia", Hdlr("sbtl") + Box("minf", Box("stbl", Co64({a, b}))))));
  const std::vector<GpsRecord> records = ReadMp4(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second, 4);
  EXPECT_EQ(records[1].Status, 'V');

  // A chunk offset beyond 4 GiB is kept whole (and reads nothing here).
  const gps::Mp4GpsLayout layout =
      gps::WalkMp4(Source(Box("moov", Track("sbtl", Co64({uint64_t(1) << 33})))), gps::QuietTrace);
  // 1 << 33 is 8 GiB, twice the 32-bit range, and the layout still holds it exactly.
  ASSERT_EQ(layout.tracks.size(), 1u);
  EXPECT_EQ(layout.tracks[0].chunkOffsets, std::vector<uint64_t>{uint64_t(1) << 33});
}

TEST(Mp4ReaderTest, IndexIsReadUpToWhatTheBoxHolds) {
  Mp4File file;
  const uint32_t block = file.AddData(GpsBlock(BlockFix{}));
  // Longer than the 500 entries the camera writes at most: all are read.
  const std::vector<GpsRecord> many = ReadMp4(file.Finish(GpsIndex(std::vector<uint32_t>(600, block))));
  EXPECT_EQ(many.size(), 600u);
  EXPECT_EQ(many.back().Status, 'A');

  // A count past the end of the box: only the entries present.
  const std::vector<GpsRecord> claimed = ReadMp4(file.Finish(GpsIndex({block, block, block}, 0xFFFFFFFF)));
  EXPECT_EQ(claimed.size(), 3u);
  const gps::Mp4GpsLayout layout =
      gps::WalkMp4(Source(file.Finish(GpsIndex({block}, 1000000))), gps::QuietTrace);
  // The layout keeps the declared count as written, while gps_box holds only the one entry
  // present.
  EXPECT_EQ(layout.gps_sum_number, 1000000u);
  EXPECT_EQ(layout.gps_box.size(), 1u);
}

// A source that counts its reads.
class CountedSource final : public gps::ByteSource {
 public:
  // Reads go through to a MemorySource over the same bytes; the only addition is the call count.
  explicit CountedSource(const std::string& bytes) : source_(Source(bytes)) {}
  uint64_t Size() const override { return source_.Size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t size) const override {
    ++reads;
    return source_.ReadAt(offset, out, size);
  }
  // Mutable because ReadAt is const in ByteSource.
  mutable int reads = 0;

 private:
  gps::MemorySource source_;
};

// A long index (a million entries, as in a 10 MB file) is read with a few
// reads, nearby blocks together, and every entry still gets its own
// block's record: it took a read per entry, and the player's window stood
// still for seconds.
TEST(Mp4ReaderTest, ALongIndexIsReadWithFewReads) {
  Mp4File file;
  std::vector<uint32_t> blocks;
  for (int second = 0; second < 4; ++second) {
    BlockFix fix;
    fix.second = second;
    blocks.push_back(file.AddData(GpsBlock(fix)));
  }
  constexpr size_t kEntries = 1000000;
  std::vector<uint32_t> index(kEntries);
  // Entries cycle through the four blocks, so entry i must carry second i % 4; the last entry,
  // 999999, gives 3.
  for (size_t i = 0; i < kEntries; ++i) index[i] = blocks[i % blocks.size()];
  const std::string bytes = file.Finish(GpsIndex(index));
  const CountedSource source(bytes);
  const std::vector<GpsRecord> records = gps::ReadMp4Records(source, gps::QuietTrace);
  ASSERT_EQ(records.size(), kEntries);
  for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(3), kEntries - 1}) {
    EXPECT_EQ(records[i].second, int32_t(i % blocks.size())) << i;
    EXPECT_EQ(records[i].Status, 'A') << i;
  }
  // Reads are shared across entries; one read per entry would be a million.
  EXPECT_LT(source.reads, 100) << "reads for " << kEntries << " entries";
}

TEST(Mp4ReaderTest, UnreadableBlocksAndChunksLeaveZeroRecords) {
  Mp4File file;
  const uint32_t block = file.AddData(GpsBlock(BlockFix{}));
  // 0xFFFFFF00 lies past the end of this small file. That entry still yields a record, all zero,
  // so there is still one record per index entry.
  std::vector<GpsRecord> records = ReadMp4(file.Finish(GpsIndex({block, 0xFFFFFF00})));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Status, 'A');
  EXPECT_EQ(records[1].Status, '\0');

  // An unreadable subtitle chunk likewise gives a zero record in its place.
  records = ReadMp4(file.Finish(Track("sbtl", Stco({0xFFFFFF00, block}))));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Status, '\0');
}

// Every malformed layout ends its walk cleanly; what came before the fault
// is kept.
TEST(Mp4ReaderTest, MalformedBoxesEndTheWalkOfTheirContainer) {
  // One subtitle track with a single chunk offset of 0; each case counts how many of these tracks
  // the walk records.
  const std::string track = Track("sbtl", Stco({0}));
  struct Case {
    const char* name;
    std::string bytes;
    size_t tracks;
  };
  // A bad child size (below 8, 0, or past the container) ends the walk of 'moov' but keeps the
  // tracks before it, while three stray bytes after two tracks are ignored. A 'moov' of size 16
  // covers only the trak's 8-byte header, so the trak is not entered. A top-level size of 0 runs
  // to the end of the file, hiding any box after it. A 64-bit size near 2^64 would wrap the
  // offset, so the second 'moov' is never reached.
  const Case cases[] = {
      {"well formed", Box("moov", track + track), 2},
      {"child size below 8", Box("moov", track + Box("junk", "", 4) + track), 1},
      {"child size 0", Box("moov", track + Box("junk", "", 0) + track), 1},
      {"child past its container", Box("moov", track + Box("junk", "", 0x7FFFFFFF) + track), 1},
      {"track running past 'moov' is not entered", Box("moov", "", 16) + track, 0},  // covers the trak header only
      {"sizes do not add up", Box("moov", track + track + "abc"), 2},
      {"track child past its container", Box("moov", Box("trak", Box("mdia", Hdlr("sbtl") + Box("minf", "", 400)))), 1},
      {"64-bit child size below 16", Box("moov", track + U32(1) + "junk" + U64(12) + track), 1},
      {"64-bit size that wraps the offset", Box("moov", track) + U32(1) + "junk" + U64(~uint64_t(0) - 7) +
                                                 Box("moov", track), 1},
      {"top-level size below 8", Box("free", "", 3) + Box("moov", track), 0},
      {"top-level size 0 runs to the end", Box("moov", track + track, 0), 2},
      {"junk of size 0 hides what follows", Box("free", "", 0) + Box("moov", track), 0},
      {"moov cut short inside its second track", Box("moov", track + track).substr(0, 8 + track.size() + 20), 2},
      {"header cut short", Box("moov", track) + "\0\0", 1},
      {"moov runs past the end", Box("moov", track, 0x7FFFFFFF), 1},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) {
    const gps::Mp4GpsLayout layout = gps::WalkMp4(Source(c.bytes), gps::QuietTrace);
    EXPECT_EQ(layout.tracks.size(), c.tracks) << c.name;
  }
}

TEST(Mp4ReaderTest, MissingHandlerOrOffsetsMeanAnEmptyTrack) {
  const std::string noHandler = Box("trak", Box("mdia", Box("minf", Box("stbl", Stco({1, 2})))));
  const std::string noOffsets = Box("trak", Box("mdia", Hdlr("sbtl")));
  const std::string shortHandler = Box("trak", Box("mdia", Box("hdlr", "abc")));
  const gps::Mp4GpsLayout layout =
      gps::WalkMp4(Source(Box("moov", noHandler + noOffsets + shortHandler)), gps::QuietTrace);
  ASSERT_EQ(layout.tracks.size(), 3u);
  // A track with no 'hdlr', or with one too short to hold a handler type, gets an empty type, but
  // its chunk offsets are still collected.
  EXPECT_EQ(layout.tracks[0].handlerType, "");
  EXPECT_EQ(layout.tracks[0].chunkCount(), 2u);
  EXPECT_EQ(layout.tracks[1].handlerType, "sbtl");
  EXPECT_EQ(layout.tracks[1].chunkCount(), 0u);
  EXPECT_EQ(layout.tracks[2].handlerType, "");
  // An 'sbtl' track without chunk offsets yields no records at all.
  EXPECT_TRUE(ReadMp4(Box("moov", noOffsets)).empty());
}

TEST(Mp4ReaderTest, BoxesOutsideTheirPlaceAreNotRead) {
  // A 'gps ' index outside 'moov', and track boxes outside 'trak'.
  Mp4File file;
  const uint32_t block = file.AddData(GpsBlock(BlockFix{}));
  // The 'gps ' box sits at top level, and 'mdia' and 'stco' sit straight under 'moov' rather than
  // under 'trak', so the walk records neither.
  const std::string stray = GpsIndex({block}) + Box("moov", Box("mdia", Hdlr("sbtl")) + Stco({block}));
  const gps::Mp4GpsLayout layout = gps::WalkMp4(Source(stray), gps::QuietTrace);
  EXPECT_TRUE(layout.gps_box.empty());
  EXPECT_TRUE(layout.tracks.empty());
}

}  // namespace
