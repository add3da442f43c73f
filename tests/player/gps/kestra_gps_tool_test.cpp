// kestra-gps, run as a user runs it: CSV on standard output, GPX that a GPX
// tool reads, and clear exit codes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gps_fixtures.h"
#include "samplegen/gps_track.h"

using namespace gpsfixture;

namespace {

// Wraps the tool's path in single quotes so that each shell command built below keeps it as one
// word, even if the path holds spaces.
std::string Tool() { return std::string("'") + KESTRA_GPS_TOOL + "'"; }

// Splits on newlines with getline, so a final newline adds no empty last element and the line
// count equals the number of printed rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KestraGpsToolTest, CsvHasOneRowPerSecond) {
  const CommandResult run = RunCommand(Tool() + " --unit km/h '" + SamplePath("front_1080p30.ts") + "'");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // A header plus one row for each of the 8 seconds of MakeDrive(8).
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0],
            "second,date,time,status,latitude_deg,longitude_deg,speed_mps,speed_kmh,heading_deg,gx_raw,gy_raw,gz_raw");
  // Second 3 of the drive is lines[4], because lines[0] is the header.
  const samplegen::GpsFix fix = samplegen::MakeDrive(8)[3];
  char expected[256];
  // Formats the expected row with the tool's own precisions: 9 decimals for degrees, 4 for m/s,
  // and 2 for km/h and heading.
  std::snprintf(expected, sizeof(expected), "3,2024-06-15,10:30:03,A,%.9f,%.9f,%.4f,%.2f,%.2f,%d,%d,%d", fix.latitude,
                fix.longitude, fix.speed, fix.speed * 3.6, fix.heading, fix.gx, fix.gy, fix.gz);
  EXPECT_EQ(lines[4], expected);
  // Only the prefix up to the status is compared: second 5 of the drive has no fix and prints 'V'.
  EXPECT_EQ(lines[6].substr(0, 23), "5,2024-06-15,10:30:05,V");
}

TEST(KestraGpsToolTest, CsvSpeedInTheChosenUnit) {
  TempFolder folder("kestra_gps_units");
  gps::GpsRecord r = Record(1, 'A', 33.5, 70.25);
  // 26.8224 m/s × 3600 / 1609.344 gives 60.00 mph, and 26.8224 × 3.6 gives 96.56 km/h.
  r.speed = 26.8224;  // 60 mph
  WriteFile(folder.File("trip.gps"), RecordBytes(r));
  const std::string file = " '" + folder.File("trip.gps") + "'";
  // The option beats the locale; without it an American locale reads mph,
  // unless the player's profile beside the tool says otherwise.
  const CommandResult mph = RunCommand(Tool() + " --unit mph" + file);
  ASSERT_EQ(mph.code, 0) << mph.output;
  EXPECT_NE(mph.output.find(",speed_mps,speed_mph,"), std::string::npos) << mph.output;
  EXPECT_NE(mph.output.find(",26.8224,60.00,"), std::string::npos) << mph.output;
  // The unit is matched without regard to case, and an explicit --unit wins over an American
  // locale.
  const CommandResult kmh = RunCommand("LC_ALL=en_US.UTF-8 " + Tool() + " --unit KM/H" + file);
  EXPECT_NE(kmh.output.find(",26.8224,96.56,"), std::string::npos) << kmh.output;
  // An unknown unit and a --unit with no value are usage errors and exit with 2.
  const CommandResult bad = RunCommand(Tool() + " --unit knots" + file + " 2>&1");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("unknown speed unit knots"), std::string::npos) << bad.output;
  EXPECT_EQ(RunCommand(Tool() + " --unit 2>&1").code, 2);

  // Without the option: a copy of the tool in a folder of its own, with and
  // without the player's profile beside it.
  const std::string tool = folder.File("kestra-gps");
  // The copy sits in the temporary folder, so a profile written beside it is the one it reads.
  ASSERT_EQ(RunCommand("cp " + Tool() + " '" + tool + "'").code, 0);
  auto header = [&](const std::string& locale) {
    // LC_ALL and LC_MEASUREMENT are cleared so that LANG alone picks the unit; only the CSV header
    // is kept.
    return Lines(RunCommand("LC_ALL= LC_MEASUREMENT= LANG=" + locale + " '" + tool + "'" + file).output).at(0);
  };
  EXPECT_NE(header("en_US.UTF-8").find("speed_mph"), std::string::npos);
  EXPECT_NE(header("en_GB.UTF-8").find("speed_mph"), std::string::npos);
  EXPECT_NE(header("de_DE.UTF-8").find("speed_kmh"), std::string::npos);
  EXPECT_NE(header("C.UTF-8").find("speed_kmh"), std::string::npos);
  // The temporary ofstream closes at the end of the statement, so the profile is on disk before
  // the next run reads it.
  std::ofstream(folder.File("dozured.cfg")) << "[play_param]\nharsh_event=1500\nspeed_unit=km/h\n";
  EXPECT_NE(header("en_US.UTF-8").find("speed_kmh"), std::string::npos) << "the player's setting beats the locale";
}

// The sample with a jolt in second 9: one event, read as the player reads
// it, with the time, speed and place of that second.
TEST(KestraGpsToolTest, EventsOfARecordingWithAHarshSecond) {
  const std::string sample = " '" + SamplePath("front_1080p30_harsh.mp4") + "'";
  const CommandResult run = RunCommand(Tool() + " --events --unit km/h" + sample);
  ASSERT_EQ(run.code, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  // A header and exactly one event row.
  ASSERT_EQ(lines.size(), 2u) << run.output;
  EXPECT_EQ(lines[0], "second,time,peak_change,speed_kmh,latitude_deg,longitude_deg");
  std::vector<samplegen::GpsFix> drive = samplegen::MakeDrive(12);
  samplegen::AddHarshJolt(&drive, 9);
  const samplegen::GpsFix& fix = drive[9];
  // The expected peak_change is the length of the G-sensor vector of second 9. The "%.0f" format
  // rounds it to a whole number, as the tool prints it.
  const double peak = std::sqrt(double(fix.gx) * fix.gx + double(fix.gy) * fix.gy + double(fix.gz) * fix.gz);
  char expected[160];
  std::snprintf(expected, sizeof expected, "9,2024-06-15 10:30:09,%.0f,%.2f,", peak, fix.speed * 3.6);
  // Only the prefix up to the position is compared exactly. The position comes from float32
  // minutes and is checked within 2e-5 below.
  EXPECT_EQ(lines[1].substr(0, std::strlen(expected)), expected);
  double latitude = 0, longitude = 0;  // the 'gps ' blocks hold float32 minutes
  // Parses latitude and longitude from the text that follows the matched prefix.
  ASSERT_EQ(std::sscanf(lines[1].c_str() + std::strlen(expected), "%lf,%lf", &latitude, &longitude), 2) << lines[1];
  EXPECT_NEAR(latitude, fix.latitude, 2e-5);
  EXPECT_NEAR(longitude, fix.longitude, 2e-5);

  // No event: the header alone. A second without a fix leaves speed and
  // place empty, and a level of 0 in the profile turns events off.
  const CommandResult quiet = RunCommand(Tool() + " --events '" + SamplePath("front_1080p30.mp4") + "'");
  ASSERT_EQ(quiet.code, 0);
  // A recording without a harsh second prints only the header.
  EXPECT_EQ(Lines(quiet.output).size(), 1u) << quiet.output;
  TempFolder folder("kestra_gps_events");
  gps::GpsRecord lost = Record(0, 'V');
  lost.gx = 3000;
  // The second record, Record(0, 'V'), carries the large gx. Its "second" column is its place in
  // the file (1), while its printed time comes from the record itself (10:30:00).
  WriteFile(folder.File("trip.gps"), RecordBytes(Record(0, 'A')) + RecordBytes(lost));
  const CommandResult noFix = RunCommand(Tool() + " --events --unit mph '" + folder.File("trip.gps") + "'");
  // With no fix, the speed, latitude and longitude fields are left empty but the commas stay.
  EXPECT_NE(noFix.output.find("\n1,2024-06-15 10:30:00,3162,,,\n"), std::string::npos) << noFix.output;

  const std::string tool = folder.File("kestra-gps");
  ASSERT_EQ(RunCommand("cp " + Tool() + " '" + tool + "'").code, 0);
  // Each ofstream truncates the profile. A level of 0 turns events off, and 3500 lies above this
  // jolt's peak, so both runs print only the header.
  std::ofstream(folder.File("dozured.cfg")) << "[play_param]\nharsh_event=0\n";
  EXPECT_EQ(Lines(RunCommand("'" + tool + "' --events" + sample).output).size(), 1u);
  std::ofstream(folder.File("dozured.cfg")) << "[play_param]\nharsh_event=3500\n";
  EXPECT_EQ(Lines(RunCommand("'" + tool + "' --events" + sample).output).size(), 1u) << "above the jolt";

  // --events cannot be combined with --gpx: a usage error.
  EXPECT_EQ(RunCommand(Tool() + " --events --gpx" + sample + " 2>&1").code, 2);
}

// The columns after the position: speed, heading and G-sensor values.
std::vector<std::string> MotionColumns(const std::string& csv) {
  // Keeps, from each line, the text starting at the comma before heading_deg, so positions and
  // speeds drop out. A line with fewer than seven commas is kept whole.
  std::vector<std::string> rows;
  for (const std::string& line : Lines(csv)) {
    size_t at = 0;
    // After seven passes, at is the seventh comma, which comes just before speed_kmh; the substr
    // then starts at the eighth.
    for (int comma = 0; comma < 7 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
    rows.push_back(at == std::string::npos ? line : line.substr(line.find(',', at + 1)));  // from the km/h on
  }
  return rows;
}

// The same drive in every carrier prints the same heading and G-sensor
// values (the 'gps ' blocks store the course and G-sensor too).
TEST(KestraGpsToolTest, EveryCarrierPrintsTheSameMotion) {
  // The transport stream is the reference because it holds the records as written.
  const CommandResult reference = RunCommand(Tool() + " '" + SamplePath("front_1080p30.ts") + "'");
  ASSERT_EQ(reference.code, 0);
  for (const char* sample : {"front_1080p30.mp4", "front_1080p60_sbtl.mp4", "DCIMA/20240615_103000.MP4",
                             "DCIMG/20240615_103000.gps"}) {
    SCOPED_TRACE(sample);
    const CommandResult run = RunCommand(Tool() + " '" + SamplePath(sample) + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(MotionColumns(run.output), MotionColumns(reference.output));
  }
}

TEST(KestraGpsToolTest, NegativeCoordinatesInCsv) {
  TempFolder folder("kestra_gps_csv_signs");
  gps::GpsRecord south = Record(1, 'A', 33.5, 70.25);
  south.nsInd = 'S', south.ewInd = 'W';
  WriteFile(folder.File("trip.gps"), RecordBytes(south));
  const CommandResult run = RunCommand(Tool() + " --unit km/h '" + folder.File("trip.gps") + "'");
  ASSERT_EQ(run.code, 0);
  EXPECT_NE(run.output.find(",A,-33.500000000,-70.250000000,5.0000,18.00,90.00,1,-1,1000"), std::string::npos)
      << run.output;
}

// gpsbabel's CSV: "latitude, longitude, name" per point.
TEST(KestraGpsToolTest, GpxIsReadByAGpxTool) {
  if (RunCommand("command -v gpsbabel").output.empty()) GTEST_SKIP() << "gpsbabel is not installed";
  TempFolder folder("kestra_gps_gpx");
  const std::string gpx = folder.File("out.gpx");
  for (const char* sample : {"front_1080p30.mp4", "DCIMA/20240615_103000.MP4"}) {
    SCOPED_TRACE(sample);
    // Each sample overwrites the same out.gpx.
    ASSERT_EQ(RunCommand(Tool() + " --gpx '" + gpx + "' '" + SamplePath(sample) + "'").code, 0);
    const CommandResult babel = RunCommand("gpsbabel -i gpx -f '" + gpx + "' -o csv -F - 2>&1");
    ASSERT_EQ(babel.code, 0) << babel.output;
    std::vector<samplegen::GpsFix> fixes;
    // Only seconds with a fix become track points, so the expected list drops the invalid fixes.
    for (const samplegen::GpsFix& fix : samplegen::MakeDrive(8)) {
      if (fix.valid) fixes.push_back(fix);
    }
    const std::vector<std::string> lines = Lines(babel.output);
    ASSERT_EQ(lines.size(), fixes.size()) << babel.output;
    for (size_t i = 0; i < lines.size(); ++i) {
      double latitude = 0, longitude = 0;
      // The tolerance of 2e-5 covers the float32 ddmm.mmmm positions of the 'gps ' blocks.
      ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf, %lf", &latitude, &longitude), 2) << lines[i];
      EXPECT_NEAR(latitude, fixes[i].latitude, 2e-5) << lines[i];
      EXPECT_NEAR(longitude, fixes[i].longitude, 2e-5) << lines[i];
    }
  }
}

TEST(KestraGpsToolTest, GpxCarriesHemispheresAndTimes) {
  TempFolder folder("kestra_gps_hemi");
  gps::GpsRecord south = Record(9, 'A', 33.5, 70.25);
  south.nsInd = 'S', south.ewInd = 'W';
  const gps::GpsRecord noFix = Record(10, 'V');
  // An empty recording under CARA, with its sidecar under CARG, is enough for the tool to read the
  // track. The '&' in the name must appear escaped in the GPX.
  WriteFile(folder.File("CARA/a&b.mp4"), "");
  WriteFile(folder.File("CARG/a&b.gps"),
                        RecordBytes(south) + RecordBytes(noFix));
  const CommandResult run = RunCommand(Tool() + " --gpx '" + folder.File("CARA/a&b.mp4") + "'");
  ASSERT_EQ(run.code, 0);
  EXPECT_NE(run.output.find("<name>a&amp;b.mp4</name>"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("<trkpt lat=\"-33.500000000\" lon=\"-70.250000000\"><time>2024-06-15T10:30:09Z</time>"
                            "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>5.000</gpxtpx:speed>"
                            "<gpxtpx:course>90.00</gpxtpx:course>"),
            std::string::npos) << run.output;
  // A second "<trkpt" would come from the 'V' record, which must not produce a point.
  EXPECT_EQ(run.output.find("<trkpt", run.output.find("<trkpt") + 1), std::string::npos) << "only the fix";
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one character, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Several recordings, or a folder of them, make one trip: a track each.
TEST(KestraGpsToolTest, GpxTripHasOneTrackPerRecording) {
  TempFolder folder("kestra_gps_trip");
  std::system(("cp '" + SamplePath("front_1080p30.ts") + "' '" + SamplePath("front_1080p30.mp4") + "' '" +
               folder.File("") + "'").c_str());
  WriteFile(folder.File("notes.mp4"), "not a recording at all");
  const CommandResult named = RunCommand(Tool() + " --gpx '" + folder.File("front_1080p30.mp4") + "' '" +
                                         folder.File("front_1080p30.ts") + "'");
  ASSERT_EQ(named.code, 0);
  EXPECT_EQ(Count(named.output, "<trk>"), 2u);
  // Tracks appear in the order the recordings were named on the command line.
  EXPECT_LT(named.output.find("<name>front_1080p30.mp4</name>"), named.output.find("<name>front_1080p30.ts</name>"));

  // "-o -" sends the GPX to standard output, and 2>&1 brings the note about notes.mp4 into the
  // same text. Skipping that file does not change the exit status.
  const CommandResult whole = RunCommand(Tool() + " --gpx -o - '" + folder.File("") + "' 2>&1");
  ASSERT_EQ(whole.code, 0) << whole.output;
  EXPECT_EQ(Count(whole.output, "<trk>"), 2u);
  EXPECT_NE(whole.output.find("notes.mp4 is not a recording"), std::string::npos) << "passed over with a note";
}

// Records that no camera wrote (zeros from an index past the end of the
// file, garbage read as records) are skipped and counted; with nothing
// valid left the exit status is 4.
TEST(KestraGpsToolTest, ImplausibleRecordsAreSkippedAndCounted) {
  TempFolder folder("kestra_gps_garbage");
  const std::string zeros(gps::kGpsRecordSize, '\0');
  gps::GpsRecord farYear = Record(2, 'A'), hugeSpeed = Record(3, 'A'), noNumber = Record(4, 'A'),
                 noHemisphere = Record(5, 'A');
  // The commas chain several assignments in one statement. Each record gets exactly one
  // implausible field.
  farYear.year = -156883890, hugeSpeed.speed = 1e300, noNumber.latitude = std::nan("");
  noHemisphere.nsInd = 0;
  std::string noise(gps::kGpsRecordSize, '\0');
  // Fills one record's worth of bytes with a fixed pattern that is not all zeros.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 151 + 7) % 256);
  const std::string garbage = RecordBytes(farYear) + RecordBytes(hugeSpeed) + RecordBytes(noNumber) +
                              RecordBytes(noHemisphere) + noise;

  Mp4File pastTheEnd;
  const uint32_t block = pastTheEnd.AddData(GpsBlock({}));
  // The block is indexed together with two entries lying far beyond the file's bytes. The case
  // below expects 3 records, of which 2 are dropped.
  const std::string indexPastTheEnd = pastTheEnd.Finish(GpsIndex({block, 50'000'000, 60'000'000}));
  std::string tsGarbage;
  for (int i = 0; i < 5; ++i) {
    gps::GpsRecord r;
    // Each of the five garbage records, read back into a GpsRecord, becomes one transport-stream
    // packet.
    std::memcpy(&r, garbage.data() + i * gps::kGpsRecordSize, sizeof r);
    tsGarbage += TsPacket(&r);
  }
  // Status 4 means no plausible record, or, for GPX, no record with a fix. For example, f.gps
  // gives two CSV rows but no GPX at all.
  const struct {
    const char* name;
    std::string file, bytes, mode;
    int code, rows;
    const char* note;
  } cases[] = {
      {"zeros after two fixes", "a.gps", RecordBytes(Record(0, 'A')) + RecordBytes(Record(1, 'A')) + zeros + zeros, "",
       0, 2, "2 of 4 records are not plausible"},
      {"an index past the end", "b.mp4", indexPastTheEnd, "", 0, 1, "2 of 3 records are not plausible"},
      {"garbage records", "c.gps", RecordBytes(Record(1, 'V')) + garbage, "", 0, 1, "5 of 6 records"},
      {"only garbage packets", "d.ts", tsGarbage, "", 4, 0, "holds no GPS records that are plausible"},
      {"only zeros", "e.gps", zeros + zeros, "--gpx ", 4, 0, "holds no GPS records that are plausible"},
      {"no fix: a CSV", "f.gps", RecordBytes(Record(0, 'V')) + RecordBytes(Record(1, 'V')), "", 0, 2, ""},
      {"no fix: no GPX", "f.gps", RecordBytes(Record(0, 'V')) + RecordBytes(Record(1, 'V')), "--gpx ", 4, 0,
       "holds no GPS records with a fix"},
      {"garbage fixes stay out of GPX", "g.gps", RecordBytes(Record(0, 'A')) + garbage, "--gpx ", 0, 1,
       "5 of 6 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder.File(c.file), c.bytes);
    const std::string errors = folder.File("errors.txt");
    // Standard error goes to a file so that the note is checked apart from the printed output.
    const CommandResult run = RunCommand(Tool() + " " + c.mode + "'" + folder.File(c.file) + "' 2>'" + errors + "'");
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(run.code, c.code) << said;
    EXPECT_NE(said.find(c.note), std::string::npos) << said;
    if (c.code != 0) continue;
    // For CSV, rows are the lines after the header; for GPX, they are the track points.
    const size_t rows = c.mode.empty() ? Lines(run.output).size() - 1 : Count(run.output, "<trkpt");
    EXPECT_EQ(rows, size_t(c.rows)) << run.output;
    // Whatever is printed reads as a date and numbers of this world.
    EXPECT_EQ(run.output.find("e+"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("nan"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(",0000-"), std::string::npos) << run.output;
  }
}

// A name that is not UTF-8 (an old FAT card's "caf\xe9") keeps the GPX
// well-formed: its odd byte is written as "\xE9".
TEST(KestraGpsToolTest, GpxOfANameThatIsNotUtf8IsWellFormed) {
  TempFolder folder("kestra_gps_bytes");
  // \xE9 on its own is not valid UTF-8. The < and > must also be escaped in the name.
  WriteFile(folder.File("CARA/caf\xE9 <1>.mp4"), "");
  WriteFile(folder.File("CARG/caf\xE9 <1>.gps"), RecordBytes(Record(0, 'A')) + RecordBytes(Record(1, 'A')));
  const std::string gpx = folder.File("out.gpx");
  ASSERT_EQ(RunCommand(Tool() + " --gpx '" + gpx + "' '" + folder.File("CARA/caf\xE9 <1>.mp4") + "'").code, 0);
  std::ifstream in(gpx);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The expected text holds a literal backslash followed by xE9, in place of the raw byte.
  EXPECT_NE(text.find("<name>caf\\xE9 &lt;1&gt;.mp4</name>"), std::string::npos) << text;
  // Python's minidom parser exits with a non-zero status on a GPX that is not well-formed.
  const CommandResult parsed =
      RunCommand("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" + gpx + "' 2>&1");
  EXPECT_EQ(parsed.code, 0) << parsed.output;
}

TEST(KestraGpsToolTest, ExitCodes) {
  TempFolder folder("kestra_gps_codes");
  WriteFile(folder.File("empty.mp4"), "");
  // Sixteen bytes holding only an ftyp box: a recording with no GPS, so exit 4 rather than 3.
  WriteFile(folder.File("nogps.mp4"), std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16));
  WriteFile(folder.File("one.gps"), RecordBytes(Record(0, 'A')));
  // Codes: 0 for success, 1 for a file that cannot be read or written, 2 for a usage error, 3 for
  // not a recording, 4 for no GPS.
  const std::pair<std::string, int> cases[] = {
      {"--help", 0},
      {"'" + folder.File("one.gps") + "'", 0},  // a sidecar given directly
      {"'" + folder.File("empty.mp4") + "'", 3},
      {"/etc/passwd", 3},
      {"'" + folder.File("nogps.mp4") + "'", 4},
      {"--gpx '" + folder.File("") + "'", 4},  // a folder without GPS
      {"'" + folder.File("missing.mp4") + "'", 1},
      {"--gpx '" + folder.File("no/such/folder/out.gpx") + "' '" + SamplePath("front_1080p30.ts") + "'", 1},
      {"", 2},
      {"--bogus x.mp4", 2},
      {"a.mp4 b.mp4", 2},  // CSV takes one recording
  };
  for (const auto& [arguments, code] : cases) {
    // The redirections apply in order: stderr goes to the captured pipe first, then stdout is
    // discarded, so the output holds only the messages.
    const CommandResult run = RunCommand(Tool() + " " + arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(run.code, code) << arguments;
    if (code >= 3) {
      // Code 3 must say "is not a recording" and code 4 "no GPS records".
      EXPECT_NE(run.output.find(code == 3 ? "is not a recording" : "no GPS records"), std::string::npos) << arguments;
    }
  }
}

}  // namespace
