#pragma once
// The camera's 'gps ' index carried over into another MP4 (a clip cut from
// a recording): the data blocks of the clip's seconds are copied as they
// are, and a new index pointing at them goes into the clip's 'moov', so
// that every reader of the camera's layout (ours, exiftool) reads the
// clip's track from the clip.

#include <cstdint>
#include <string>
#include <vector>

#include "gps/byte_source.h"
#include "gps/mp4_box_reader.h"

namespace gps {

using GpsBlock = std::vector<uint8_t>;

// A block no longer than this is copied whole; an index that claims more
// (or less than the fields the readers need) gets this much, or what the
// file holds.
constexpr uint32_t kDefaultGpsBlockSize = 32768;
constexpr uint32_t kMaxGpsBlockSize = 1u << 20;

// The blocks of index entries [first, first + count) of `layout`, as the
// source holds them. An entry whose block the source cannot give (past its
// end) yields a block of zeros, which the readers take for a second
// without a fix, so that the clip's seconds keep their places.
std::vector<GpsBlock> CopyGpsBlocks(const ByteSource& source, const Mp4GpsLayout& layout, uint32_t first,
                                    uint32_t count);

// Puts `blocks` into the MP4 file at `path`, inside one top-level 'free'
// box at its end (readers that walk the top level pass over them), and an
// index of them as a 'gps ' box into 'moov' right after 'mvhd', where
// cameras put it. When 'moov' lies before the media data (a file written
// for streaming), the data after it moves on by the index's size and the
// tracks' chunk offsets with it. False with a reason when the file is no
// MP4 this can change (no 'moov', a 64-bit 'moov', beyond 4 GB); the file
// is then unusable only when writing it failed half way, which the caller
// guards against by working on a file not yet in its place.
bool AddGpsIndex(const std::string& path, const std::vector<GpsBlock>& blocks, std::string* error);

}  // namespace gps
