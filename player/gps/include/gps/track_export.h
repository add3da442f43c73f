#pragma once
// A GPS track as a user takes it away: CSV rows with units and signed
// coordinates, or GPX 1.1 with one track per recording. kestra-gps and the
// player's "Export track..." write through these same functions.

#include <cstdio>
#include <span>
#include <string>

#include "gps/gps_record.h"
#include "gps/harsh_events.h"
#include "gps/speed_unit.h"

namespace gps {

// The camera's 'gps ' blocks carry two-digit years; 24 stands for 2024.
int FullYear(int year);

// A record a camera can have written: a status of "A", "a" or "V", a date
// and time on a calendar, and position, speed and heading that are
// numbers in ranges a camera can write (with a hemisphere for a fix). Garbage read as a
// record (a damaged file, an index past the end) fails this.
bool IsPlausibleRecord(const GpsRecord& record);

// Degrees signed by hemisphere: south and west are negative.
double SignedLatitude(const GpsRecord& record);
double SignedLongitude(const GpsRecord& record);

// Header line (every column with its unit), then one row per plausible
// record in track order; the first column keeps the record's second. The
// speed is given in m/s and in `unit` ("speed_kmh" or "speed_mph"). A fault
// in writing gives false.
bool WriteCsv(std::FILE* out, std::span<const GpsRecord> records, SpeedUnit unit);

// The harsh events of a track (FindHarshEvents over its records): a header,
// then one row per event with its first second, the camera's date and time
// of that second, the peak G-sensor magnitude (raw units), and the speed in
// `unit` and signed position of that second (empty without a fix there).
bool WriteEventsCsv(std::FILE* out, std::span<const GpsRecord> records, std::span<const HarshEvent> events,
                    SpeedUnit unit);

// One recording's records and the name its GPX track carries.
struct GpxTrack {
  std::string name;
  std::span<const GpsRecord> records;
};

// A GPX 1.1 document with one <trk> per recording, in the order given. Each
// track is named after its recording (bytes of the name that are not UTF-8
// are written as "\xHH") and holds the plausible records with a fix:
// position signed by hemisphere, time in
// UTC form ("...Z", the camera's clock taken as it stands), and speed (m/s)
// and course (degrees) in the Garmin track-point extension that GPX 1.1
// readers understand.
bool WriteGpx(std::FILE* out, std::span<const GpxTrack> tracks);

// Writes one recording's track as a GPX file at `path`. The document is
// written beside it first and renamed into place, so a failed export never
// leaves a cut-off file behind. False with a reason in *error on failure.
bool ExportTrackGpx(const std::string& path, std::span<const GpsRecord> records, const std::string& trackName,
                    std::string* error);

}  // namespace gps
