// kestra-gps: a recording's GPS track as CSV or GPX, read exactly as the
// player reads it (sidecar, transport-stream packets, 'gps ' index or
// subtitle track).

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gps/byte_source.h"
#include "gps/gps_presentation.h"
#include "gps/gps_track.h"
#include "gps/harsh_events.h"
#include "gps/speed_unit.h"
#include "gps/track_export.h"
#include "platform/find_files.h"
#include "platform/paths.h"
#include "platform/program_info.h"
#include "platform/trace.h"

namespace {

constexpr const char* kUsage =
    "usage: kestra-gps [--trace] [--unit km/h|mph] FILE\n"
    "       kestra-gps [--trace] --gpx [OUT.gpx] FILE|FOLDER...\n"
    "       kestra-gps [--trace] --gpx -o OUT FILE|FOLDER...\n"
    "       kestra-gps [--trace] [--unit km/h|mph] --events FILE\n"
    "\n"
    "Reads the GPS records of a dash-camera recording (MP4 or MPEG-TS, its\n"
    "\".gps\" sidecar in the sibling folder ending in 'G', or a \".gps\" file\n"
    "given directly) the way the player does, one record per second.\n"
    "\n"
    "  (default)    print every record of one recording as CSV on standard\n"
    "               output: signed degrees (south and west negative), speed in\n"
    "               m/s and in the speed unit, heading in degrees, raw G-sensor\n"
    "               values\n"
    "  --events     print the recording's harsh events as CSV: the seconds\n"
    "               whose G-sensor reading passes the harsh_event level of the\n"
    "               player's dozured.cfg (the player's red marks), a run of\n"
    "               them within 3 s as one event, one line each: first second,\n"
    "               camera date and time, peak change (raw, 1000 = 1 g), speed,\n"
    "               latitude, longitude\n"
    "  --gpx        write the records with a fix as GPX 1.1, one track per\n"
    "               recording (a folder gives its MP4 and TS recordings in\n"
    "               name order), to OUT.gpx or standard output\n"
    "  -o OUT       where --gpx writes (- for standard output)\n"
    "  --unit U     the unit of speeds: km/h or mph; without it the player's\n"
    "               setting (\"speed_unit\" in dozured.cfg), else the locale's\n"
    "               (mph for en_US and en_GB, km/h elsewhere)\n"
    "  --trace      show the reader's diagnostic lines on standard error\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Records that a camera cannot have written (a damaged file, an index past\n"
    "its end) are skipped, and their number is told on standard error.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 wrong\n"
    "arguments, 3 a file is not a recording, 4 a recording holds no GPS records\n"
    "(none that are plausible, or for --gpx none with a fix).\n";

// ReadInputs keeps the largest of these codes, so their order decides what a mixed run reports: an
// unreadable file (1) next to a file that is not a recording (3) ends with 3.
enum ExitCode { kDone = 0, kIoFailure = 1, kUsageError = 2, kNotARecording = 3, kNoGps = 4 };

// Filled by ParseOptions; gpxOut "-" means standard output, and an empty unit makes WriteOutput
// fall back to gps::UserSpeedUnit().
struct Options {
  std::vector<std::string> inputs;
  bool gpx = false;
  bool events = false;
  std::string gpxOut = "-";
  bool trace = false;
  std::optional<gps::SpeedUnit> unit;
};

constexpr const char* kProgram = "kestra-gps";

// Returns the code it is given so that a caller can write the text and return in one statement, as
// ParseOptions does for --help.
int Usage(std::FILE* out, int code) {
  std::fputs(kUsage, out);
  return code;
}

// Accepts "-" or a name longer than four characters ending in ".gpx" in any case, so "out.GPX"
// qualifies while ".gpx" alone and "track.gpx.bak" do not.
bool NamesGpxFile(const std::string& name) {
  return name == "-" || (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".gpx") == 0);
}

// Returns -1 when the program should go on, else its exit code.
int ParseOptions(int argc, char** argv, Options* options) {
  // Set by -o or by a name taken after --gpx, so that only the first --gpx can take the following
  // argument as its output; a later -o still replaces it.
  bool outputGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Arguments are read left to right, so --help or --version ends parsing at once, even when
    // later arguments are wrong.
    if (arg == "--help" || arg == "-h") return Usage(stdout, kDone);
    if (arg == "--version") return platform::PrintVersion(kProgram);
    if (arg == "--trace") {
      options->trace = true;
    } else if (arg == "--events") {
      options->events = true;
    } else if (arg == "--gpx") {
      options->gpx = true;
      // The output may follow --gpx directly when it is named like one.
      if (i + 1 < argc && NamesGpxFile(argv[i + 1]) && !outputGiven) options->gpxOut = argv[++i], outputGiven = true;
    } else if (arg == "--unit" && i + 1 < argc) {
      options->unit = gps::ParseSpeedUnit(argv[++i]);
      if (!options->unit) return platform::CommandLineError(kProgram, std::string("unknown speed unit ") + argv[i]);
    } else if (arg == "--unit") {
      return platform::CommandLineError(kProgram, "--unit needs km/h or mph");
    } else if (arg == "-o" && i + 1 < argc) {
      options->gpxOut = argv[++i], outputGiven = true;
    } else if (arg == "-o") {
      return platform::CommandLineError(kProgram, "-o needs a file name");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return platform::CommandLineError(kProgram, "unknown option " + arg);
    } else {
      options->inputs.push_back(arg);
    }
  }
  // The combination checks run only after the whole line is read, because -o may come before
  // --gpx.
  if (options->inputs.empty()) return platform::CommandLineError(kProgram, "no recording given");
  if (outputGiven && !options->gpx) return platform::CommandLineError(kProgram, "-o writes GPX; add --gpx");
  if (options->gpx && options->events) return platform::CommandLineError(kProgram, "--events and --gpx do not go together");
  // CSV and --events read only recordings.front() in WriteOutput, so exactly one input is
  // required; a single folder passes here and may yield several recordings, of which only the
  // first is written.
  if (!options->gpx && options->inputs.size() != 1) {
    std::fputs("kestra-gps: CSV is written for one recording; use --gpx for several\n", stderr);
    return kUsageError;
  }
  // Every exit code is zero or more, so -1 cannot be mistaken for one; main tests for code >= 0.
  return -1;
}

// One recording read for output.
struct Recording {
  std::string path;
  gps::GpsTrack track;
};

// Says how many records of a read recording are garbage, and whether any
// that the output can use are left: plausible ones for CSV, plausible fixes
// for GPX.
int CheckRecords(const Recording& recording, bool gpx) {
  const std::span<const gps::GpsRecord> records = recording.track.records();
  const auto plausible = std::count_if(records.begin(), records.end(), gps::IsPlausibleRecord);
  // A record counts as a fix only when its status is a map fix and it is also plausible, so fixes
  // never exceeds plausible.
  const auto fixes = std::count_if(records.begin(), records.end(), [](const gps::GpsRecord& r) {
    return gps::IsMapFix(r.Status) && gps::IsPlausibleRecord(r);
  });
  const char* path = recording.path.c_str();
  // std::ssize makes both sides signed, matching the signed count that count_if returns.
  if (plausible < std::ssize(records)) {
    std::fprintf(stderr, "kestra-gps: %s: %zd of %zu records are not plausible and were skipped\n", path,
                 std::ssize(records) - plausible, records.size());
  }
  // An empty track is never passed here (ReadRecording checks count() first), so zero plausible
  // records means every record was skipped.
  if (plausible == 0) {
    std::fprintf(stderr, "kestra-gps: %s holds no GPS records that are plausible\n", path);
    return kNoGps;
  }
  if (gpx && fixes == 0) {
    std::fprintf(stderr, "kestra-gps: %s holds no GPS records with a fix\n", path);
    return kNoGps;
  }
  return kDone;
}

// Reads one file; on failure says why on standard error and returns the code.
int ReadRecording(const std::string& path, const Options& options, Recording* out) {
  out->path = path;
  // A zero result from LoadGpsTrack is treated as the file not opening; the message then tells a
  // folder apart from a missing or unreadable file.
  if (out->track.LoadGpsTrack(path, options.trace ? platform::DebugTrace : gps::QuietTrace) == 0) {
    std::fprintf(stderr, "kestra-gps: cannot open %s: %s\n", path.c_str(),
                 platform::FolderExists(path) ? "it is a folder" : "no such readable file");
    return kIoFailure;
  }
  // Only when no records were found at all is the file classified, to tell a non-recording (3)
  // from a recording without GPS (4).
  if (out->track.count() > 0) return CheckRecords(*out, options.gpx);
  // Nothing found: say whether the file is a recording at all.
  const auto source = gps::FileSource::Open(path);
  if (!source || gps::ClassifyFile(*source, path) == gps::FileKind::kOther) {
    std::fprintf(stderr, "kestra-gps: %s is not a recording (neither MP4, MPEG-TS nor a .gps sidecar)\n",
                 path.c_str());
    return kNotARecording;
  }
  std::fprintf(stderr, "kestra-gps: %s holds no GPS records\n", path.c_str());
  return kNoGps;
}

// The MP4 and TS recordings of a folder, in name order.
std::vector<std::string> RecordingsIn(const std::string& folder) {
  std::vector<std::string> names = platform::FindFiles(folder, "*.mp4");
  const std::vector<std::string> streams = platform::FindFiles(folder, "*.ts");
  names.insert(names.end(), streams.begin(), streams.end());
  // Case-insensitive name order with byte order breaking ties, so MP4 and TS files interleave by
  // name and "A.mp4" and "a.mp4" keep a fixed order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(platform::JoinPath(folder, name));
  return paths;
}

// Reads every input: a named file must hold GPS records; in a folder,
// recordings without them are passed over with a note.
int ReadInputs(const Options& options, std::vector<std::unique_ptr<Recording>>* recordings) {
  // Starts at kDone (0) and only grows, so one failed named file fails the run even when other
  // inputs read well.
  int worst = kDone;
  for (const std::string& input : options.inputs) {
    if (!platform::FolderExists(input)) {
      auto recording = std::make_unique<Recording>();
      const int code = ReadRecording(input, options, recording.get());
      // A failed recording is dropped but its code still counts through worst.
      if (code == kDone) recordings->push_back(std::move(recording));
      worst = std::max(worst, code);
      continue;
    }
    size_t found = 0;
    for (const std::string& path : RecordingsIn(input)) {
      auto recording = std::make_unique<Recording>();
      // Inside a folder a failing recording's code is ignored (ReadRecording has already said
      // why); only a folder with none readable counts, as kNoGps.
      if (ReadRecording(path, options, recording.get()) == kDone) {
        recordings->push_back(std::move(recording));
        ++found;
      }
    }
    if (found == 0) {
      std::fprintf(stderr, "kestra-gps: no recording in %s holds GPS records\n", input.c_str());
      worst = std::max<int>(worst, kNoGps);
    }
  }
  return worst;
}

// The player's rule: the chart's red marks use the same level and samples.
bool WriteEvents(std::FILE* out, const gps::GpsTrack& track, gps::SpeedUnit unit) {
  // The level comes from dozured.cfg beside the program, the file the player reads, so the events
  // match its red marks.
  const int threshold = gps::ReadHarshThreshold(platform::ProgramFolderFile("dozured.cfg"));
  const std::vector<gps::HarshEvent> events = gps::FindHarshEvents(gps::SamplesOf(track.records()), threshold);
  return gps::WriteEventsCsv(out, track.records(), events, unit);
}

int WriteOutput(const Options& options, const std::vector<std::unique_ptr<Recording>>& recordings) {
  // CSV and --events always go to standard output; only --gpx honours gpxOut.
  const bool toStdout = !options.gpx || options.gpxOut == "-";
  // Opening with "w" truncates an existing file before anything is written.
  std::FILE* out = toStdout ? stdout : std::fopen(options.gpxOut.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "kestra-gps: cannot write %s: %s\n", options.gpxOut.c_str(), std::strerror(errno));
    return kIoFailure;
  }
  bool ok;
  if (options.gpx) {
    std::vector<gps::GpxTrack> tracks;
    // Each GPX track is named after its recording's file name, in the order ReadInputs collected
    // them.
    for (const auto& r : recordings) tracks.push_back({platform::FileNameOf(r->path), r->track.records()});
    ok = gps::WriteGpx(out, tracks);
  } else if (options.events) {
    // front() has an element here: main reaches WriteOutput only when ReadInputs returned kDone,
    // and for one input that means at least one recording was kept.
    ok = WriteEvents(out, recordings.front()->track, options.unit.value_or(gps::UserSpeedUnit()));
  } else {
    ok = gps::WriteCsv(out, recordings.front()->track.records(), options.unit.value_or(gps::UserSpeedUnit()));
  }
  // The flush or close is evaluated before "&& ok", so it always runs, and a late write error from
  // buffering still turns the result into a failure.
  ok = (toStdout ? std::fflush(out) == 0 : std::fclose(out) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "kestra-gps: writing %s failed\n", toStdout ? "standard output" : options.gpxOut.c_str());
    return kIoFailure;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // The if-initialiser keeps code local; -1 from ParseOptions means carry on.
  if (const int code = ParseOptions(argc, argv, &options); code >= 0) return code;
  std::vector<std::unique_ptr<Recording>> recordings;
  // Any failure stops before output, so for --gpx one bad named file among several means no GPX is
  // written at all.
  if (const int code = ReadInputs(options, &recordings); code != kDone) return code;
  return WriteOutput(options, recordings);
}
