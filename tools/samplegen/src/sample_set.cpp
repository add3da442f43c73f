/*
 * Builds the named sample sets of recordings and writes them into a folder, with one lens
 * calibration file per frame size and a manifest listing every file. SampleSet turns a set name
 * into entries, each a file name and a RecordingSpec. ManifestNames lists every file those entries
 * produce. WriteSampleSet writes the recordings through WriteRecording, then the calibration
 * files, and the manifest last. Because the manifest comes only after every other write succeeded,
 * IsFresh can treat a manifest at least as new as the running program, with all listed files
 * present, as a complete set and skip the rewrite.
 */
#include "samplegen/sample_set.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "calib/calibration_file.h"
#include "platform/paths.h"
#include "samplegen/geometry.h"

namespace samplegen {
namespace {

constexpr const char* kManifestName = "samples.txt";

// The frame count is seconds times fps, truncated toward zero: 8 s at 30 fps gives 240 frames, and
// 2 s at 60 fps gives 120.
RecordingSpec Spec(int width, int height, int fps, double seconds, bool audio, GpsCarrier gps) {
  RecordingSpec spec;
  spec.width = width, spec.height = height, spec.fps = fps;
  spec.frames = static_cast<int>(seconds * fps);
  spec.audio = audio, spec.gps = gps;
  return spec;
}

// Mounted, WithHarshSecond and RearCamera take the spec by value and return the changed copy, so
// they can wrap a Spec call.
RecordingSpec Mounted(RecordingSpec spec, LensFacing facing) {
  spec.facing = facing;
  return spec;
}

RecordingSpec WithHarshSecond(RecordingSpec spec, int second) {
  spec.harshSecond = second;
  return spec;
}

RecordingSpec RearCamera(RecordingSpec spec) {
  spec.rearCamera = true;
  return spec;
}

// For example, 1920 by 1080 gives lens_1920x1080.inf, a name relative to the set folder.
std::string LensFileName(int width, int height) {
  return "lens_" + std::to_string(width) + "x" + std::to_string(height) + ".inf";
}

// Nanoseconds since the epoch, or -1 when stat fails, so a missing manifest compares as older than
// an existing program file.
int64_t ModifiedTime(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : -1;
}

// Lists, in writing order, every file WriteSampleSet produces, relative to the folder. It must
// apply the same rules as the loop in WriteSampleSet so that the freshness check and the manifest
// match what was written.
std::vector<std::string> ManifestNames(const std::vector<SampleEntry>& entries) {
  std::vector<std::string> names;
  std::set<std::pair<int, int>> sizes;
  for (const SampleEntry& entry : entries) {
    names.push_back(entry.name);
    if (entry.spec.gps == GpsCarrier::kSidecar) {
      // SidecarPathFor is given a rooted path, and the first character of its result, that root
      // '/', is dropped to get a name relative to the folder.
      const std::string sidecar = SidecarPathFor("/" + entry.name);
      names.push_back(sidecar.substr(1));
    }
    // Only the first entry of each width and height adds a calibration file, and rear-camera
    // entries add none; in the sets below, 1920x1080 and 2880x2880 each produce one.
    if (!entry.spec.rearCamera && sizes.insert({entry.spec.width, entry.spec.height}).second) {
      names.push_back(LensFileName(entry.spec.width, entry.spec.height));
    }
  }
  return names;
}

// A rebuilt program is newer than the old manifest, so it forces a rewrite even when every listed
// file is still there.
bool IsFresh(const std::string& folder, const std::vector<std::string>& names) {
  const std::string manifest = platform::JoinPath(folder, kManifestName);
  if (ModifiedTime(manifest) < ModifiedTime(platform::ProgramFilePath())) return false;
  for (const std::string& name : names) {
    if (!platform::FileExists(platform::JoinPath(folder, name))) return false;
  }
  return true;
}

}  // namespace

// Any name other than test or demo yields no entries. The two sets differ in their default length
// (8 s against 10 s), and test also cuts the 2880 square clip and the left-facing clip to 3 s.
std::vector<SampleEntry> SampleSet(const std::string& setName) {
  double seconds = 0;
  if (setName == "test") seconds = 8;
  if (setName == "demo") seconds = 10;
  if (seconds == 0) return {};
  const double squareSeconds = setName == "test" ? 3 : seconds;  // the big pictures are slow to encode

  std::vector<SampleEntry> set = {
      {"front_1080p30.mp4", Spec(1920, 1080, 30, seconds, true, GpsCarrier::kMp4Box)},
      {"front_1080p60_sbtl.mp4", Spec(1920, 1080, 60, seconds, true, GpsCarrier::kSubtitleTrack)},
      {"front_2880p30.mp4", Spec(2880, 2880, 30, squareSeconds, true, GpsCarrier::kMp4Box)},
      {"front_1080p30.ts", Spec(1920, 1080, 30, seconds, true, GpsCarrier::kTransportStream)},
      {"front_1080p30_silent.mp4", Spec(1920, 1080, 30, seconds, false, GpsCarrier::kMp4Box)},
      {"front_1080p30_short.mp4", Spec(1920, 1080, 30, 2, true, GpsCarrier::kMp4Box)},
      {"DCIMA/20240615_103000.MP4", Spec(1920, 1080, 30, seconds, true, GpsCarrier::kSidecar)},
      {"down_1080p30.mp4", Mounted(Spec(1920, 1080, 30, seconds, true, GpsCarrier::kMp4Box), LensFacing::kGround)},
      {"left_1080p30.mp4", Mounted(Spec(1920, 1080, 30, squareSeconds, true, GpsCarrier::kMp4Box), LensFacing::kLeft)},
      {"20240615_103000_B.mp4", RearCamera(Spec(1920, 1080, 30, seconds, true, GpsCarrier::kMp4Box))},
      // One harsh event, at second 9 of the drive (with a fix), 6 s in.
      {"front_1080p30_harsh.mp4", WithHarshSecond(Spec(1920, 1080, 30, 12, true, GpsCarrier::kMp4Box), 9)},
  };
  return set;
}

// Writes the calibration of the standard fisheye for that frame size; WriteCalibrationFile
// returning 0 counts as success.
bool WriteLensCalibration(const std::string& path, int width, int height) {
  const FisheyeLens lens = StandardLens(width, height);
  return calib::WriteCalibrationFile(path, lens.fovDegrees(), lens.cx(), lens.cy(), lens.radius(), width, height) == 0;
}

// With onlyIfStale, nothing is written when IsFresh holds. Every failure sets *error and returns
// at once, before the manifest is written.
bool WriteSampleSet(const std::string& setName, const std::string& folder, bool onlyIfStale, std::string* error) {
  std::vector<SampleEntry> entries = SampleSet(setName);
  if (entries.empty()) return *error = "unknown sample set '" + setName + "' (use test or demo)", false;
  const std::vector<std::string> names = ManifestNames(entries);
  if (onlyIfStale && IsFresh(folder, names)) return true;

  std::set<std::pair<int, int>> sizes;
  for (SampleEntry& entry : entries) {
    entry.spec.path = platform::JoinPath(folder, entry.name);
    // Names such as DCIMA/... hold a subfolder that must exist before the recording is written.
    platform::MakeFolders(platform::FolderOf(entry.spec.path));
    std::fprintf(stderr, "samplegen: writing %s\n", entry.spec.path.c_str());
    if (!WriteRecording(entry.spec, error)) return false;
    // This is the same first-per-size rule as in ManifestNames, so each calibration file the
    // manifest lists is written exactly once.
    if (!entry.spec.rearCamera && sizes.insert({entry.spec.width, entry.spec.height}).second) {
      const std::string inf = platform::JoinPath(folder, LensFileName(entry.spec.width, entry.spec.height));
      if (!WriteLensCalibration(inf, entry.spec.width, entry.spec.height)) return *error = "cannot write " + inf, false;
    }
  }
  std::ofstream manifest(platform::JoinPath(folder, kManifestName));
  for (const std::string& name : names) manifest << name << '\n';
  // good() is checked only after every line has been streamed, so a failure on any earlier line
  // also reports the manifest error.
  return manifest.good() || (*error = "cannot write the manifest", false);
}

}  // namespace samplegen
