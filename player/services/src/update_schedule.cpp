/*
 * Writes and reads the 16-byte update stamp and measures how many days old it is. EncodeStamp
 * breaks a millisecond time into UTC fields with gmtime_r and stores eight little-endian 16-bit
 * values; DecodeStamp checks those fields and joins them back with timegm. DaysSinceStamp reads
 * the file, UpdateDue compares the result with the interval, and WriteStamp replaces the file
 * atomically with the playlist store's routine.
 */
#include "services/update_schedule.h"

#include <chrono>

#include "platform/file_io.h"
#include "playlist/playlist_store.h"

namespace services {
namespace {

constexpr int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr size_t kStampSize = 16;

void PutU16(std::string* bytes, int value) {
  bytes->push_back(static_cast<char>(value & 0xFF));
  bytes->push_back(static_cast<char>((value >> 8) & 0xFF));
}

int U16At(const std::string& bytes, size_t at) {
  // Low byte first: bytes 0x34 0x12 read as 0x1234.
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

std::string EncodeStamp(int64_t unixMs) {
  const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::string bytes;
  for (int value : {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_wday, utc.tm_mday, utc.tm_hour, utc.tm_min,
                    utc.tm_sec, static_cast<int>(unixMs % 1000)}) {
    PutU16(&bytes, value);
  }
  return bytes;
}

bool DecodeStamp(const std::string& bytes, int64_t* unixMs) {
  if (bytes.size() != kStampSize) return false;
  std::tm utc{};
  utc.tm_year = U16At(bytes, 0) - 1900;
  utc.tm_mon = U16At(bytes, 2) - 1;
  // The day-of-week field at offset 4 is not read; timegm works it out from the date. It also
  // rolls days past the month's end, such as a 31st in a 30-day month, into the next month.
  utc.tm_mday = U16At(bytes, 6);
  utc.tm_hour = U16At(bytes, 8);
  utc.tm_min = U16At(bytes, 10);
  utc.tm_sec = U16At(bytes, 12);
  const int ms = U16At(bytes, 14);
  if (utc.tm_year < 1601 - 1900 || utc.tm_mon < 0 || utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 ||
      utc.tm_hour > 23 || utc.tm_min > 59 || utc.tm_sec > 59 || ms > 999) {
    return false;
  }
  *unixMs = int64_t{timegm(&utc)} * 1000 + ms;
  return true;
}

int32_t DaysSinceStamp(const std::string& path, int64_t nowMs) {
  std::string bytes;
  int64_t stampMs = 0;
  // A missing, unreadable or invalid stamp counts as kNoStampDays (100) old, which is more than
  // the interval, so an update becomes due.
  if (!platform::ReadFileBytes(path, &bytes, kStampSize + 1) || !DecodeStamp(bytes, &stampMs)) return kNoStampDays;
  // Integer division truncates: 7 days and 23 hours count as 7, which is not more than 7, so a
  // check becomes due only after 8 whole days.
  return static_cast<int32_t>((nowMs - stampMs) / kMsPerDay);
}

bool WriteStamp(const std::string& path, int64_t nowMs) {
  return playlist::ReplaceFileAtomically(path, EncodeStamp(nowMs));
}

bool UpdateDue(const std::string& path, int64_t nowMs) { return DaysSinceStamp(path, nowMs) > kUpdateIntervalDays; }

int64_t NowUnixMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace services
