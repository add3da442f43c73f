#include "gps/gps_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gps/gps_track.h"
#include "gps/mp4_box_reader.h"

namespace gps {
namespace {

// Transport streams are read this many packets at a time (about 94 KiB).
constexpr size_t kTsPacketsPerRead = 512;
// Where a GPS packet keeps its record.
constexpr size_t kTsRecordOffset = 18;
// 'gps ' blocks closer together than this are read with one read, of at
// most kMaxBlockSpan bytes.
constexpr uint64_t kMaxBlockGap = 4096;
constexpr uint64_t kMaxBlockSpan = 1u << 20;

int32_t LittleEndian32(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof(value));  // records and blocks are little-endian, like this machine
  return value;
}

float LittleEndianFloat(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

GpsRecord RecordFromBytes(const uint8_t* bytes) {
  GpsRecord record;
  std::memcpy(&record, bytes, sizeof(record));
  return record;
}

// The path ends in `extension` (".ts"), letters compared without regard to case.
bool EndsWithExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  const std::string_view tail = path.substr(path.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

bool IsGpsPacket(const uint8_t* packet) { return packet[0] == 0x47 && packet[1] == 0x43 && packet[2] == 0x00; }

// ddmm.mmmm (or dddmm.mmmm) to degrees, in extended precision, rounded to
// float as the camera's own readers do. The whole degrees are the integer
// part divided by 100; it is taken with trunc so that a value no integer
// can hold gives a meaningless number, not undefined behaviour.
float UnpackDegreesMinutes(float packed) {
  const long double v = packed;
  const long double degrees = std::trunc(std::trunc(v) / 100);
  return static_cast<float>(degrees + (v / 100 - degrees) * 100 / 60);
}

// One record per chunk of the first subtitle track; an unreadable chunk
// leaves its record zero.
std::vector<GpsRecord> ReadSubtitleRecords(const ByteSource& source, const Mp4GpsLayout& layout) {
  const auto track = std::find_if(layout.tracks.begin(), layout.tracks.end(),
                                  [](const Mp4TrackInfo& t) { return t.handlerType == "sbtl"; });
  if (track == layout.tracks.end()) return {};
  std::vector<GpsRecord> records(track->chunkCount(), GpsRecord{});
  uint8_t bytes[kGpsRecordSize];
  for (size_t i = 0; i < records.size(); ++i) {
    if (source.ReadExact(track->chunkOffsets[i], bytes, sizeof(bytes))) records[i] = RecordFromBytes(bytes);
  }
  return records;
}

// Where block fields start, in file order, with the record they fill.
struct BlockAt {
  uint64_t offset;
  uint32_t record;
};

// One record per index entry, from bytes 44.. of its block; a block that
// cannot be read leaves its record zero. Blocks that lie close together
// are read with one read: a long index read block by block took a system
// call per second of track (a million of them for a 'gps ' box of 10 MB).
std::vector<GpsRecord> ReadGpsBlocks(const ByteSource& source, const std::vector<GpsBoxEntry>& index,
                                     GpsTraceFunction trace) {
  std::vector<GpsRecord> records(index.size(), GpsRecord{});
  std::vector<BlockAt> order(index.size());
  for (size_t i = 0; i < index.size(); ++i) {
    order[i] = {uint64_t(index[i].offset) + kGpsBlockFieldsOffset, uint32_t(i)};
  }
  const auto byOffset = [](const BlockAt& a, const BlockAt& b) { return a.offset < b.offset; };
  if (!std::is_sorted(order.begin(), order.end(), byOffset)) std::stable_sort(order.begin(), order.end(), byOffset);
  std::vector<uint8_t> span;
  for (size_t first = 0; first < order.size();) {
    // A run of blocks whose fields fit one read of at most kMaxBlockSpan.
    size_t last = first;
    while (last + 1 < order.size() && order[last + 1].offset - order[first].offset + kGpsBlockFieldsSize <= kMaxBlockSpan &&
           order[last + 1].offset - order[last].offset <= kGpsBlockFieldsSize + kMaxBlockGap) {
      ++last;
    }
    const uint64_t start = order[first].offset;
    span.resize(static_cast<size_t>(order[last].offset - start) + kGpsBlockFieldsSize);
    const size_t got = source.ReadAt(start, span.data(), span.size());
    for (size_t k = first; k <= last; ++k) {
      const size_t at = static_cast<size_t>(order[k].offset - start);
      if (at >= got || got - at < kGpsBlockFixFieldsSize) continue;
      uint8_t fields[kGpsBlockFieldsSize] = {};  // a short block leaves course and G-sensor zero
      std::memcpy(fields, &span[at], std::min<size_t>(kGpsBlockFieldsSize, got - at));
      records[order[k].record] = ConvertGpsBlock(fields, order[k].record, trace);
    }
    first = last + 1;
  }
  return records;
}

}  // namespace

void QuietTrace(const char*, ...) {}

std::string MakeSidecarPath(std::string_view recordingPath) {
  const size_t slash = recordingPath.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || recordingPath[slash - 1] != 'A') return {};
  std::string sidecar(recordingPath);
  sidecar[slash - 1] = 'G';
  const size_t dot = sidecar.rfind('.');
  if (dot != std::string::npos && dot > slash) sidecar.resize(dot);
  return sidecar + ".gps";
}

bool IsTransportStreamPath(std::string_view path) { return EndsWithExtension(path, ".ts"); }

bool IsSidecarPath(std::string_view path) { return EndsWithExtension(path, ".gps"); }

FileKind ClassifyFile(const ByteSource& source, std::string_view path) {
  if (IsSidecarPath(path)) return source.Size() >= kGpsRecordSize ? FileKind::kSidecar : FileKind::kOther;
  uint8_t head[8] = {};
  if (!source.ReadExact(0, head, sizeof(head))) return FileKind::kOther;
  uint8_t nextSync = 0x47;
  if (head[0] == 0x47 && (source.Size() <= kTsPacketSize || source.ReadExact(kTsPacketSize, &nextSync, 1)) &&
      nextSync == 0x47) {
    return FileKind::kTransportStream;
  }
  static constexpr const char* kTopLevelBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide"};
  for (const char* type : kTopLevelBoxes) {
    if (std::memcmp(head + 4, type, 4) == 0) return FileKind::kMp4;
  }
  return FileKind::kOther;
}

std::vector<GpsRecord> ReadSidecarRecords(const ByteSource& source) {
  const uint64_t count = std::min<uint64_t>(source.Size() / kGpsRecordSize, kMaxGpsRecords);
  std::vector<GpsRecord> records(static_cast<size_t>(count));
  const size_t got = source.ReadAt(0, records.data(), records.size() * kGpsRecordSize);
  records.resize(got / kGpsRecordSize);  // the file may have shrunk since it was opened
  return records;
}

std::vector<GpsRecord> ScanTransportStream(const ByteSource& source, GpsTraceFunction trace) {
  std::vector<GpsRecord> records;
  // Whole packets, and no bigger than the stream needs.
  const uint64_t packets = std::min<uint64_t>(kTsPacketsPerRead, (source.Size() + kTsPacketSize - 1) / kTsPacketSize);
  std::vector<uint8_t> buffer(static_cast<size_t>(packets) * kTsPacketSize);
  bool found = false;
  uint32_t packet = 0;
  for (uint64_t offset = 0; offset < source.Size() && records.size() < kMaxGpsRecords;) {
    const size_t got = source.ReadAt(offset, buffer.data(), buffer.size());
    if (got == 0) break;
    for (size_t at = 0; at < got; at += kTsPacketSize, ++packet) {
      if (!found && packet >= kTsPacketsToFindGps) return records;
      // A packet cut short by the end of the file counts only while it still
      // holds the whole record.
      if (got - at < kTsRecordOffset + kGpsRecordSize || !IsGpsPacket(&buffer[at])) continue;
      records.push_back(RecordFromBytes(&buffer[at + kTsRecordOffset]));
      trace("nIndex = %u\n", packet);
      found = true;
      if (records.size() == kMaxGpsRecords) break;
    }
    if (got < buffer.size()) break;  // the end of the file, or a read error
    offset += got;
  }
  return records;
}

GpsRecord ConvertGpsBlock(const uint8_t fields[kGpsBlockFieldsSize], uint32_t index, GpsTraceFunction trace) {
  // `fields` starts at block byte 44; the offsets below are the block's own.
  const auto at = [fields](size_t blockOffset) { return fields + (blockOffset - kGpsBlockFieldsOffset); };
  GpsRecord record{};
  record.hour = LittleEndian32(at(48));
  record.minute = LittleEndian32(at(52));
  record.second = LittleEndian32(at(56));
  record.year = LittleEndian32(at(60));
  record.month = LittleEndian32(at(64));
  record.day = LittleEndian32(at(68));
  const char status = static_cast<char>(*at(72)), ns = static_cast<char>(*at(73)), ew = static_cast<char>(*at(74));
  record.Status = status == 'A' ? 'A' : 'V';
  record.nsInd = ns == 'N' ? 'N' : 'S';
  record.ewInd = ew == 'E' ? 'E' : 'W';
  const float packedLatitude = LittleEndianFloat(at(76)), packedLongitude = LittleEndianFloat(at(80));
  const float knots = LittleEndianFloat(at(84));
  const float dwLon = UnpackDegreesMinutes(packedLongitude), dwLat = UnpackDegreesMinutes(packedLatitude);
  record.latitude = dwLat;
  record.longitude = dwLon;
  const double kmh = knots * 1.852;
  record.speed = kmh / 3.6;
  // The course and the G-sensor follow the fix; without them every carrier
  // but this one would show the heading and the chart.
  record.heading = LittleEndianFloat(at(88));
  record.gx = LittleEndian32(at(92));
  record.gy = LittleEndian32(at(96));
  record.gz = LittleEndian32(at(100));

  if (trace == &QuietTrace) return record;  // ten calls a record add up over a long index
  trace("index=%u", index);
  trace("%d-%d-%d %d:%d:%d", record.year, record.month, record.day, record.hour, record.minute, record.second);
  trace("status=%d", status);
  trace("nsInd=%d", ns);
  trace("ewInd=%d", ew);
  trace("lat=%f", packedLatitude);
  trace("lon=%f", packedLongitude);
  trace("-------------dwLon=%f", dwLon);
  trace("------------dwLat=%f", dwLat);
  trace("speed=%f km/h", kmh);
  return record;
}

std::vector<GpsRecord> ReadMp4Records(const ByteSource& source, GpsTraceFunction trace) {
  const Mp4GpsLayout layout = WalkMp4(source, trace);
  trace("gps_box.gps_sum_number = %u", layout.gps_sum_number);
  if (layout.gps_box.empty()) {
    trace("Begin do morvane gps read *************");
    return ReadSubtitleRecords(source, layout);
  }
  return ReadGpsBlocks(source, layout.gps_box, trace);
}

int ReadGpsFile(const std::string& path, GpsTrack& track, bool isTransportStream, GpsTraceFunction trace) {
  trace("Get GPS %s", path.c_str());
  track.SetRecords({});
  // A sidecar named on its own is its own track.
  const std::string sidecarPath = IsSidecarPath(path) ? path : MakeSidecarPath(path);
  if (!sidecarPath.empty()) {
    if (const auto sidecar = FileSource::Open(sidecarPath); sidecar && sidecar->Size() >= kGpsRecordSize) {
      track.SetRecords(ReadSidecarRecords(*sidecar));
      if (track.count() > 0) return 1;
    }
  }
  const auto recording = FileSource::Open(path);
  if (!recording) {
    trace("failed to open\n");
    return 0;
  }
  track.SetRecords(isTransportStream ? ScanTransportStream(*recording, trace) : ReadMp4Records(*recording, trace));
  return 1;
}

}  // namespace gps
