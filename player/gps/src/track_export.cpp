/*
 * Exports GPS records as a CSV of records, a CSV of harsh events, or a GPX 1.1 document. Records
 * are stored with unsigned coordinates plus N/S and E/W indicators, and are signed only on output.
 * IsPlausibleRecord screens each record on status, time, position, speed and heading before it
 * becomes a row or track point. Every writer threads an ok flag through its stdio calls and stops
 * at the first failed write. ExportTrackGpx writes to a ".part" file and renames it onto the
 * target only after a clean write and close.
 */
#include "gps/track_export.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "gps/gps_presentation.h"
#include "platform/text.h"

namespace gps {
namespace {

// A status byte as one CSV-safe character.
char CsvChar(char c) { return c > ' ' && c < 0x7F && c != ',' && c != '"' ? c : '?'; }

// Years a dash camera's clock can show (an unset clock starts in 1970 or 2000).
constexpr int kFirstYear = 1970, kLastYear = 2099;
// Metres per second no road vehicle reaches, either way (a camera may sign
// its speed), and a heading range that a normalised course covers twice
// over.
constexpr double kFastestSpeed = 300;
constexpr double kLowestHeading = -360, kHighestHeading = 720;

// Second 60 is accepted so that a leap second passes. Day 31 is allowed in every month. Two-digit
// years count as 2000 onwards through FullYear.
bool PlausibleTime(const GpsRecord& r) {
  return r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31 && r.hour >= 0 && r.hour <= 23 &&
         r.minute >= 0 && r.minute <= 59 && r.second >= 0 && r.second <= 60 && FullYear(r.year) >= kFirstYear &&
         FullYear(r.year) <= kLastYear;
}

bool InRange(double value, double low, double high) { return value >= low && value <= high; }  // false for NaN

// Text for an XML text node: markup characters escaped, characters XML
// cannot hold as '?', and bytes that are not UTF-8 (a file name from an
// old card) as "\xHH", so the document stays well-formed.
std::string XmlEscaped(const std::string& text) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // A high surrogate with a unit after it is converted together with that unit, and i steps past
    // the second unit.
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size();
    if (pair) {
      out += platform::Utf16ToUtf8(units.substr(i++, 2));
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(unit - 0xDC00));
      out += escaped;
    } else if (unit < 0x20 || unit == 0xFFFE || unit == 0xFFFF) {
      out += '?';
    } else if (unit == u'&') {
      out += "&amp;";
    } else if (unit == u'<') {
      out += "&lt;";
    } else if (unit == u'>') {
      out += "&gt;";
    } else if (unit == u'"') {
      out += "&quot;";
    } else {
      out += platform::Utf16ToUtf8(std::u16string_view(&unit, 1));
    }
  }
  return out;
}

// Speed and course only when they are numbers a reader can take.
bool WriteMotion(std::FILE* out, const GpsRecord& r) {
  // A record with a non-finite speed or heading is still a track point; it just has no extensions,
  // and this is not a write failure.
  if (!std::isfinite(r.speed) || !std::isfinite(r.heading)) return true;
  const double speed = r.speed > 0 ? r.speed : 0;
  // Any finite heading is brought into [0, 360). For example, -90 gives -90, then 270, then 270;
  // 450 gives 90, then 450, then 90.
  const double course = std::fmod(std::fmod(r.heading, 360) + 360, 360);
  return std::fprintf(out,
                      "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>%.3f</gpxtpx:speed>"
                      "<gpxtpx:course>%.2f</gpxtpx:course></gpxtpx:TrackPointExtension></extensions>",
                      speed, course) > 0;
}

bool WriteTrackPoint(std::FILE* out, const GpsRecord& r) {
  const double latitude = SignedLatitude(r), longitude = SignedLongitude(r);
  // GPX cannot hold positions off the globe; a corrupt record is left out.
  if (!(std::fabs(latitude) <= 90) || !(std::fabs(longitude) <= 180)) return true;
  bool ok = std::fprintf(out, "      <trkpt lat=\"%.9f\" lon=\"%.9f\">", latitude, longitude) > 0;
  // An implausible time drops only the time element, not the point.
  if (PlausibleTime(r)) {
    ok = ok && std::fprintf(out, "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>", FullYear(r.year), r.month, r.day,
                            r.hour, r.minute, r.second) > 0;
  }
  ok = ok && WriteMotion(out, r);
  return ok && std::fputs("</trkpt>\n", out) >= 0;
}

bool WriteTrack(std::FILE* out, const GpxTrack& track) {
  bool ok = std::fprintf(out, "  <trk>\n    <name>%s</name>\n    <trkseg>\n", XmlEscaped(track.name).c_str()) > 0;
  for (size_t i = 0; i < track.records.size() && ok; ++i) {
    const GpsRecord& r = track.records[i];
    // Only fix records become points; 'V' records and implausible ones are skipped.
    if (IsMapFix(r.Status) && IsPlausibleRecord(r)) ok = WriteTrackPoint(out, r);
  }
  return ok && std::fputs("    </trkseg>\n  </trk>\n", out) >= 0;
}

}  // namespace

// For example, 24 becomes 2024, while 1999 and 2024 stay unchanged.
int FullYear(int year) { return year >= 0 && year < 100 ? 2000 + year : year; }

bool IsPlausibleRecord(const GpsRecord& r) {
  const bool fix = IsMapFix(r.Status);
  // Any status other than 'A', 'a' or 'V' marks the record as corrupt.
  if (!fix && r.Status != 'V') return false;
  if (!PlausibleTime(r)) return false;
  // Coordinates must be unsigned here; their sign comes only from nsInd and ewInd.
  if (!InRange(r.latitude, 0, 90) || !InRange(r.longitude, 0, 180)) return false;
  if (!InRange(r.speed, -kFastestSpeed, kFastestSpeed) || !InRange(r.heading, kLowestHeading, kHighestHeading)) {
    return false;
  }
  // Valid indicators are demanded only of fix records, since 'V' records carry no usable position.
  return !fix || ((r.nsInd == 'N' || r.nsInd == 'S') && (r.ewInd == 'E' || r.ewInd == 'W'));
}

double SignedLatitude(const GpsRecord& r) { return r.nsInd == 'S' ? -r.latitude : r.latitude; }
double SignedLongitude(const GpsRecord& r) { return r.ewInd == 'W' ? -r.longitude : r.longitude; }

bool WriteCsv(std::FILE* out, std::span<const GpsRecord> records, SpeedUnit unit) {
  bool ok = std::fprintf(out,
                         "second,date,time,status,latitude_deg,longitude_deg,speed_mps,speed_%s,heading_deg,"
                         "gx_raw,gy_raw,gz_raw\n",
                         unit == SpeedUnit::kMph ? "mph" : "kmh") > 0;
  for (size_t i = 0; i < records.size() && ok; ++i) {
    const GpsRecord& r = records[i];
    if (!IsPlausibleRecord(r)) continue;
    // Both speeds keep the sign the camera stored.
    const double speedInUnit = r.speed * SpeedInUnit(1, unit);
    // The first column is the record index, that is, seconds into the track, so skipped records
    // leave gaps in it.
    ok = std::fprintf(out, "%zu,%04d-%02d-%02d,%02d:%02d:%02d,%c,%.9f,%.9f,%.4f,%.2f,%.2f,%d,%d,%d\n", i,
                      FullYear(r.year), r.month, r.day, r.hour, r.minute, r.second, CsvChar(r.Status),
                      SignedLatitude(r), SignedLongitude(r), r.speed, speedInUnit, r.heading, r.gx, r.gy,
                      r.gz) > 0;
  }
  return ok;
}

bool WriteEventsCsv(std::FILE* out, std::span<const GpsRecord> records, std::span<const HarshEvent> events,
                    SpeedUnit unit) {
  bool ok = std::fprintf(out, "second,time,peak_change,speed_%s,latitude_deg,longitude_deg\n",
                         unit == SpeedUnit::kMph ? "mph" : "kmh") > 0;
  for (size_t i = 0; i < events.size() && ok; ++i) {
    const HarshEvent& event = events[i];
    ok = std::fprintf(out, "%d,", event.first) > 0;
    // An event whose first second lies past the records has no record, so its time, speed and
    // position fields stay empty.
    const GpsRecord* r = size_t(event.first) < records.size() ? &records[size_t(event.first)] : nullptr;
    if (ok && r && PlausibleTime(*r)) {
      ok = std::fprintf(out, "%04d-%02d-%02d %02d:%02d:%02d", FullYear(r->year), r->month, r->day, r->hour,
                        r->minute, r->second) > 0;
    }
    ok = ok && std::fprintf(out, ",%.0f,", event.peak) > 0;
    if (ok && r && IsMapFix(r->Status) && IsPlausibleRecord(*r)) {
      ok = std::fprintf(out, "%.2f,%.9f,%.9f", SpeedInUnit(r->speed, unit), SignedLatitude(*r),
                        SignedLongitude(*r)) > 0;
    } else if (ok) {
      // The two commas leave the speed, latitude and longitude fields empty while keeping six
      // columns.
      ok = std::fputs(",,", out) >= 0;
    }
    ok = ok && std::fputc('\n', out) != EOF;
  }
  return ok;
}

bool WriteGpx(std::FILE* out, std::span<const GpxTrack> tracks) {
  bool ok = std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gpx version=\"1.1\" creator=\"KestraGo\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
                       "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n",
                       out) >= 0;
  for (size_t i = 0; i < tracks.size() && ok; ++i) ok = WriteTrack(out, tracks[i]);
  return ok && std::fputs("</gpx>\n", out) >= 0;
}

bool ExportTrackGpx(const std::string& path, std::span<const GpsRecord> records, const std::string& trackName,
                    std::string* error) {
  // Writing beside the target means an existing file at path is replaced only by a complete
  // document.
  const std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) {
    *error = std::strerror(errno);
    return false;
  }
  const GpxTrack track{trackName, records};
  bool ok = WriteGpx(out, std::span(&track, 1));
  // errno is saved before fclose, which may overwrite it.
  const int writeErrno = errno;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  *error = std::strerror(ok ? errno : (writeErrno ? writeErrno : EIO));
  // The partial file is removed on every failure, so nothing half-written remains.
  std::remove(partial.c_str());
  return false;
}

}  // namespace gps
