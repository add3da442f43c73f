#pragma once
// The weekly update check: "tstamp.qvt" holds the time the updater was last
// started, as a 16-byte broken-down UTC time (eight little-endian uint16:
// year, month, day of week, day, hour, minute, second, milliseconds).

#include <cstdint>
#include <ctime>
#include <string>

namespace services {

constexpr const char* kStampFileName = "tstamp.qvt";
constexpr int kUpdateIntervalDays = 7;
constexpr int kNoStampDays = 100;  // a missing or unreadable stamp counts as old

// Milliseconds since 1970 UTC <-> the 16-byte record.
std::string EncodeStamp(int64_t unixMs);
// False when the record is not 16 bytes or names no valid date.
bool DecodeStamp(const std::string& bytes, int64_t* unixMs);

// Whole days (truncated toward zero) from the stamp in the file to `nowMs`;
// kNoStampDays when the file is missing or unreadable; negative for a stamp
// in the future.
int32_t DaysSinceStamp(const std::string& path, int64_t nowMs);
// Replaces the file with a stamp of `nowMs`; false when it cannot be written.
bool WriteStamp(const std::string& path, int64_t nowMs);
// More than seven days since the stamp.
bool UpdateDue(const std::string& path, int64_t nowMs);

int64_t NowUnixMs();

}  // namespace services
