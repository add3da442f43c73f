/*
 * Carries GPS data blocks from a recording into another MP4 and gives that file a 'gps ' index
 * pointing at them. CopyGpsBlocks reads the block of each chosen index entry from the source,
 * sizing and zero-filling it so that every block holds at least the fields the readers need.
 * AddGpsIndex walks the target's top-level boxes to find the first 'moov' and whether an 'mdat'
 * follows it, then reads 'moov' into memory and inserts the index after 'mvhd'. It writes the
 * blocks inside a 'free' box either at the file's end, after moving the media and its chunk
 * offsets, or in the old place of 'moov', with 'moov' rewritten after them. Every offset it writes
 * is 32-bit.
 */
#include "gps/gps_box_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "gps/gps_reader.h"

namespace gps {
namespace {

// 44 + 44 = 88 bytes: the fix fields, which every block has.
constexpr size_t kMinBlockSize = kGpsBlockFieldsOffset + kGpsBlockFixFieldsSize;  // what every reader reads
// Caps the 'moov' that AddGpsIndex reads whole into memory, at 256 MiB.
constexpr uint64_t kMaxMoovSize = 256u << 20;
constexpr size_t kMoveChunk = 1u << 20;  // bytes moved per read while making room for the index
// The index's first word, as cameras write it.
constexpr uint32_t kGpsIndexVersion = 0x00000101;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint64_t BigEndian64(const uint8_t* p) { return (uint64_t(BigEndian32(p)) << 32) | BigEndian32(p + 4); }
void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void PutBigEndian64(uint8_t* p, uint64_t v) {
  PutBigEndian32(p, uint32_t(v >> 32));
  PutBigEndian32(p + 4, uint32_t(v));
}

// An index size between 88 bytes and 1 MiB stands; anything else becomes 32768. For example, 40
// gives 32768.
uint32_t BlockSize(uint32_t indexed) {
  return indexed >= kMinBlockSize && indexed <= kMaxGpsBlockSize ? indexed : kDefaultGpsBlockSize;
}

// moovHeader64 marks a 'moov' whose size field is 1, with a 64-bit size after it; AddGpsIndex
// refuses it because it rewrites only the 32-bit size at byte 0.
struct TopLevel {
  uint64_t moovOffset = 0, moovSize = 0;
  bool found = false, moovHeader64 = false;
  bool mediaAfterMoov = false;  // an 'mdat' follows 'moov'
};

// A short read or write counts as failure, with no retry.
bool ReadAll(int fd, uint64_t offset, void* out, size_t size) {
  return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}
bool WriteAll(int fd, uint64_t offset, const void* data, size_t size) {
  return pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

TopLevel WalkTopLevel(int fd, uint64_t fileSize) {
  TopLevel top;
  for (uint64_t offset = 0; offset + 8 <= fileSize;) {
    uint8_t header[16];
    if (!ReadAll(fd, offset, header, 8)) break;
    uint64_t size = BigEndian32(header);
    const bool large = size == 1;
    if (large && !ReadAll(fd, offset + 8, header + 8, 8)) break;
    if (large) size = BigEndian64(header + 8);
    // Size 0 means the box runs to the end of the file.
    if (size == 0) size = fileSize - offset;
    // A size too small or past the file's end stops the walk, keeping what was found so far.
    if (size < 8 || size > fileSize - offset) break;
    if (std::memcmp(header + 4, "moov", 4) == 0 && !top.found) {
      // Only the first 'moov' counts; an 'mdat' counts only after it.
      top = {offset, size, true, large, false};
    } else if (std::memcmp(header + 4, "mdat", 4) == 0 && top.found) {
      top.mediaAfterMoov = true;
    }
    offset += size;
  }
  return top;
}

// The children of the box at `offset` in `moov` (bytes of the whole 'moov'),
// each with its offset and size; stops at a size that does not fit.
template <typename Visit>
void ForEachChild(const std::vector<uint8_t>& moov, size_t offset, size_t size, Visit visit) {
  for (size_t at = offset + 8; at + 8 <= offset + size;) {
    const uint32_t childSize = BigEndian32(&moov[at]);
    if (childSize < 8 || childSize > offset + size - at) return;
    visit(at, childSize, reinterpret_cast<const char*>(&moov[at + 4]));
    at += childSize;
  }
}

// Every chunk offset of every track from `from` on moves on by `delta`;
// false when one would leave 32 bits.
bool MoveChunkOffsets(std::vector<uint8_t>& moov, uint64_t from, uint64_t delta) {
  bool ok = true;
  // Layout of 'stco'/'co64': entry count at byte 12, entries from byte 16. The loop also stops at
  // the box end. For example, a 24-byte 'stco' claiming 5 entries is read for 2 (20 <= 24, 24 <=
  // 24, 28 > 24).
  const auto shift = [&](size_t box, size_t size, bool wide) {
    if (size < 16) return;
    const uint64_t count = BigEndian32(&moov[box + 12]);
    const size_t entry = wide ? 8 : 4;
    for (uint64_t i = 0; i < count && 16 + (i + 1) * entry <= size; ++i) {
      uint8_t* p = &moov[box + 16 + i * entry];
      const uint64_t offset = wide ? BigEndian64(p) : BigEndian32(p);
      // Data before `from` does not move, so its offsets stay.
      if (offset < from) continue;
      const uint64_t moved = offset + delta;
      // The truncated value is never written to the file: AddGpsIndex stops on false before any
      // write.
      if (!wide && moved > std::numeric_limits<uint32_t>::max()) ok = false;
      wide ? PutBigEndian64(p, moved) : PutBigEndian32(p, uint32_t(moved));
    }
  };
  // moov > trak > mdia > minf > stbl > stco / co64
  const auto descend = [&](auto& self, size_t box, size_t size, int depth) -> void {
    // kPath[depth] is the child to enter at each depth; depth 0 is 'moov' itself.
    static const char* const kPath[] = {"trak", "mdia", "minf", "stbl"};
    ForEachChild(moov, box, size, [&](size_t child, size_t childSize, const char* type) {
      if (depth < 4 && std::memcmp(type, kPath[depth], 4) == 0) self(self, child, childSize, depth + 1);
      if (depth == 4 && std::memcmp(type, "stco", 4) == 0) shift(child, childSize, false);
      if (depth == 4 && std::memcmp(type, "co64", 4) == 0) shift(child, childSize, true);
    });
  };
  descend(descend, 0, moov.size(), 0);
  return ok;
}

// Layout: size, "gps ", version, count, then an (offset, size) pair per block, each block starting
// where the previous ended. For example, three 88-byte blocks from 1000 give 1000, 1088, 1176 in a
// 40-byte box.
std::vector<uint8_t> GpsIndexBox(const std::vector<GpsBlock>& blocks, uint64_t firstBlockOffset) {
  std::vector<uint8_t> index(16 + 8 * blocks.size(), 0);
  PutBigEndian32(&index[0], uint32_t(index.size()));
  std::memcpy(&index[4], "gps ", 4);
  PutBigEndian32(&index[8], kGpsIndexVersion);
  PutBigEndian32(&index[12], uint32_t(blocks.size()));
  uint64_t offset = firstBlockOffset;
  for (size_t i = 0; i < blocks.size(); ++i) {
    PutBigEndian32(&index[16 + 8 * i], uint32_t(offset));
    PutBigEndian32(&index[20 + 8 * i], uint32_t(blocks[i].size()));
    offset += blocks[i].size();
  }
  return index;
}

// Moves the bytes from `from` to the end of the file on by `delta`, the
// last first, so that nothing is overwritten before it has moved.
bool MoveTail(int fd, uint64_t from, uint64_t fileSize, uint64_t delta) {
  // Walks back from the end in chunks of at most 1 MiB. With delta above 0, each write lands only
  // on bytes already moved.
  std::vector<uint8_t> buffer(kMoveChunk);
  for (uint64_t end = fileSize; end > from;) {
    const uint64_t begin = end - std::min<uint64_t>(kMoveChunk, end - from);
    const size_t size = size_t(end - begin);
    if (!ReadAll(fd, begin, buffer.data(), size) || !WriteAll(fd, begin + delta, buffer.data(), size)) return false;
    end = begin;
  }
  return true;
}

// After 'mvhd' (after the header when there is none).
size_t IndexPlace(const std::vector<uint8_t>& moov) {
  // Only the first 'mvhd' sets the place; without one the index goes right after the 'moov'
  // header.
  size_t place = 8;
  ForEachChild(moov, 0, moov.size(), [&](size_t child, size_t size, const char* type) {
    if (place == 8 && std::memcmp(type, "mvhd", 4) == 0) place = child + size;
  });
  return place;
}

// Closes the file on every return from AddGpsIndex.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::vector<GpsBlock> CopyGpsBlocks(const ByteSource& source, const Mp4GpsLayout& layout, uint32_t first,
                                    uint32_t count) {
  std::vector<GpsBlock> blocks;
  // Counted in 64 bits so first + count cannot wrap. It stops at the index's end, so fewer than
  // `count` blocks may come back.
  for (uint64_t i = first; i < uint64_t(first) + count && i < layout.gps_box.size(); ++i) {
    const GpsBoxEntry& entry = layout.gps_box[i];
    const uint64_t available = source.Size() > entry.offset ? source.Size() - entry.offset : 0;
    // At most what the file holds past the entry, but never under 88. For example, size 200 with
    // 150 bytes left gives 150; with 50 bytes left it gives 88 zeros.
    GpsBlock block(std::max<size_t>(kMinBlockSize, std::min<uint64_t>(BlockSize(entry.size), available)), 0);
    if (available < kMinBlockSize || !source.ReadExact(entry.offset, block.data(), block.size()))
      std::fill(block.begin(), block.end(), 0);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

bool AddGpsIndex(const std::string& path, const std::vector<GpsBlock>& blocks, std::string* error) {
  Fd file{open(path.c_str(), O_RDWR | O_CLOEXEC)};
  struct stat info {};
  // Each failure sets the reason and yields false through the comma operator.
  if (file.fd < 0 || fstat(file.fd, &info) != 0) return *error = "cannot open " + path + " to add its GPS", false;
  const uint64_t fileSize = uint64_t(info.st_size);
  const TopLevel top = WalkTopLevel(file.fd, fileSize);
  if (!top.found) return *error = path + " has no 'moov' box", false;
  if (top.moovHeader64 || top.moovSize > kMaxMoovSize) return *error = "the 'moov' box of " + path + " is too large", false;
  std::vector<uint8_t> moov(size_t(top.moovSize));
  if (!ReadAll(file.fd, top.moovOffset, moov.data(), moov.size())) return *error = "cannot read " + path, false;

  // 8 is the header of the 'free' box that holds the blocks.
  uint64_t blockBytes = 8;  // the 'free' box around them
  for (const GpsBlock& block : blocks) blockBytes += block.size();
  const uint64_t indexSize = 16 + 8 * uint64_t(blocks.size());
  // With 'moov' first the blocks follow the whole file, moved on by the
  // index; with 'moov' last they take its place and it follows them.
  const uint64_t blocksAt = top.mediaAfterMoov ? fileSize + indexSize : top.moovOffset;
  // Index offsets and the 'free' box size are 32-bit, so everything placed from blocksAt on must
  // end below 4 GB.
  if (blocksAt + blockBytes + indexSize + moov.size() > std::numeric_limits<uint32_t>::max())
    return *error = path + " is too large for a 'gps ' index (32-bit offsets)", false;
  // 'moov' grows by indexSize, so every chunk that lies after it moves by that much.
  if (top.mediaAfterMoov && !MoveChunkOffsets(moov, top.moovOffset + top.moovSize, indexSize))
    return *error = "the chunk offsets of " + path + " leave 32 bits", false;
  // Offsets skip the 8-byte 'free' header.
  const std::vector<uint8_t> index = GpsIndexBox(blocks, blocksAt + 8);
  moov.insert(moov.begin() + std::ptrdiff_t(IndexPlace(moov)), index.begin(), index.end());
  // The grown 'moov' gets its new size.
  PutBigEndian32(&moov[0], uint32_t(moov.size()));

  std::vector<uint8_t> wrapped(8);
  PutBigEndian32(&wrapped[0], uint32_t(blockBytes));
  std::memcpy(&wrapped[4], "free", 4);
  for (const GpsBlock& block : blocks) wrapped.insert(wrapped.end(), block.begin(), block.end());

  bool ok;
  if (top.mediaAfterMoov) {
    const uint64_t moovEnd = top.moovOffset + top.moovSize;
    // The tail moves first to free room for the larger 'moov', and the blocks then go after the
    // moved tail.
    ok = MoveTail(file.fd, moovEnd, fileSize, indexSize) && WriteAll(file.fd, top.moovOffset, moov.data(), moov.size()) &&
         WriteAll(file.fd, blocksAt, wrapped.data(), wrapped.size());
  } else {
    // 'moov' is the last box (or followed only by boxes that hold no media).
    std::vector<uint8_t> rest(size_t(fileSize - top.moovOffset - top.moovSize));
    // The bytes after 'moov' are read before the blocks overwrite that region. No chunk offsets
    // change here because the media lies before blocksAt.
    ok = ReadAll(file.fd, top.moovOffset + top.moovSize, rest.data(), rest.size()) &&
         WriteAll(file.fd, blocksAt, wrapped.data(), wrapped.size()) &&
         WriteAll(file.fd, blocksAt + wrapped.size(), moov.data(), moov.size()) &&
         WriteAll(file.fd, blocksAt + wrapped.size() + moov.size(), rest.data(), rest.size());
  }
  // A failure after MoveTail leaves the file half rewritten.
  if (!ok || fsync(file.fd) != 0) return *error = "cannot write the GPS into " + path, false;
  return true;
}

}  // namespace gps
