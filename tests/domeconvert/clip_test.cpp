// A clip cut from a recording: its pictures and sound cover the span asked
// for, in step at both ends, and it keeps the GPS of that span, inside (a
// 'gps ' index that our reader and exiftool read) and beside it (GPX).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <samplegen/frame_renderer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "caption.h"
#include "convert_test_support.h"
#include "gps/byte_source.h"
#include "gps/gps_box_writer.h"
#include "gps/gps_reader.h"
#include "gps/gps_track.h"
#include "gps/mp4_box_reader.h"
#include "gps/speed_unit.h"

using namespace converttest;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 30;
constexpr double kFrame = 1.0 / kFps;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
    const int code = pclose(pipe);
    if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  }
  return output;
}

std::vector<gps::GpsRecord> Records(const std::string& path) {
  gps::GpsTrack track;
  track.LoadGpsTrack(path, gps::QuietTrace);
  return {track.records().begin(), track.records().end()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// kestra-gps's rows without their first column (the second, which a clip
// counts from its own start).
std::vector<std::string> RowsWithoutSecond(const std::string& csv) {
  std::vector<std::string> rows = Lines(csv);
  if (!rows.empty()) rows.erase(rows.begin());  // the header
  for (std::string& row : rows) row = row.substr(row.find(',') + 1);
  return rows;
}

bool SameRecord(const gps::GpsRecord& a, const gps::GpsRecord& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

struct Pictures {
  int count = 0, first_code = -1, unreadable = 0;
  double last_time = -1;
  std::map<int, double> time_of_code;
};

Pictures ReadPictures(const std::string& path) {
  Pictures p;
  ForEachPicture(path, [&](int index, double seconds, const AVFrame* f) {
    const int code = samplegen::ReadFrameCode(f->data[0], f->linesize[0], f->width, f->height);
    if (index == 0) p.first_code = code;
    if (code < 0) ++p.unreadable;
    p.time_of_code[code] = seconds;
    p.last_time = seconds;
    ++p.count;
    return true;
  });
  return p;
}

TEST(Clip, CutFromTheCommandLineCoversItsSpanWithSoundInStepAndKeepsItsGps) {
  const std::string source = GpsRecording("clip_source.mp4", 640, 480, 6.0);
  ASSERT_FALSE(source.empty());
  const std::string output = ScratchPath("clip_cut.mp4"), gpx = ScratchPath("clip_cut.gpx");
  fs::remove(output);
  fs::remove(gpx);
  int status = -1;
  const std::string log = Shell("env -u DISPLAY " + std::string(KESTRA_BIN_DIR) +
                                  "/domeconvert --size 640x480 --mode 0 --from 00:01.5 --to 4 --calibration '" +
                                  LensFile(640, 480) + "' --output '" + output + "' '" + source + "' 2>&1",
                              &status);
  ASSERT_EQ(status, 0) << log;

  // Pictures of 1.5 s to 4 s: 75, the first one that of 1.5 s, at 0.
  const Pictures pictures = ReadPictures(output);
  EXPECT_EQ(pictures.count, 75);
  EXPECT_EQ(pictures.first_code, 45);
  EXPECT_EQ(pictures.unreadable, 0);
  ASSERT_TRUE(pictures.time_of_code.count(45));
  EXPECT_NEAR(pictures.time_of_code.at(45), 0.0, 1e-6);

  // The sound spans the same 2.5 s, and each tone starts with its second's
  // picture: in step at the start and at the end within a picture.
  const Sound sound = DecodeSound(output);
  ASSERT_GT(sound.rate, 0);
  const double sound_end = sound.start_seconds + double(sound.samples.size()) / sound.rate;
  EXPECT_NEAR(sound.start_seconds, 0.0, kFrame);
  EXPECT_NEAR(sound_end, pictures.last_time + kFrame, kFrame);
  for (const int second : {2, 3}) {
    ASSERT_TRUE(pictures.time_of_code.count(second * kFps));
    const double picture = pictures.time_of_code.at(second * kFps);
    EXPECT_NEAR(ToneChange(sound, second, picture), picture, kFrame) << "second " << second;
  }

  // The GPS of seconds 2, 3 and 4 (the second nearest 1.5 s on, one per
  // started second of the clip), as our reader and exiftool read it.
  const std::vector<gps::GpsRecord> all = Records(source), clip = Records(output);
  ASSERT_GE(all.size(), 6u);
  ASSERT_EQ(clip.size(), 3u);
  for (size_t i = 0; i < clip.size(); ++i) EXPECT_TRUE(SameRecord(clip[i], all[2 + i])) << i;
  const std::string tool = std::string(KESTRA_BIN_DIR) + "/kestra-gps ";
  const std::vector<std::string> source_rows = RowsWithoutSecond(Shell(tool + "'" + source + "'"));
  const std::vector<std::string> clip_rows = RowsWithoutSecond(Shell(tool + "'" + output + "'"));
  ASSERT_GE(source_rows.size(), 5u);
  EXPECT_EQ(clip_rows, std::vector<std::string>(source_rows.begin() + 2, source_rows.begin() + 5));
  if (!Shell("command -v exiftool").empty()) {
    const std::string exif = "exiftool -ee -n -p '$GPSDateTime,$GPSLatitude,$GPSLongitude,$GPSSpeed' ";
    const std::vector<std::string> source_fixes = Lines(Shell(exif + "'" + source + "' 2>/dev/null"));
    const std::vector<std::string> clip_fixes = Lines(Shell(exif + "'" + output + "' 2>/dev/null"));
    ASSERT_GE(source_fixes.size(), 5u);
    EXPECT_EQ(clip_fixes, std::vector<std::string>(source_fixes.begin() + 2, source_fixes.begin() + 5));
  }
  // Beside it, the same three seconds as GPX.
  std::ifstream in(gpx);
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t points = 0;
  for (size_t at = 0; (at = document.find("<trkpt", at)) != std::string::npos; ++at) ++points;
  EXPECT_EQ(points, 3u) << gpx;

  // Second 5 of the drive has no fix: the clip keeps its record inside,
  // and beside it there is no track to hand on.
  fs::remove(gpx);
  const std::string unfixed_log =
      Shell("env -u DISPLAY " + std::string(KESTRA_BIN_DIR) + "/domeconvert --overwrite --size 320x240 --from 5 --to 6 "
            "--calibration '" + LensFile(640, 480) + "' --output '" + output + "' '" + source + "' 2>&1",
            &status);
  ASSERT_EQ(status, 0) << unfixed_log;
  const std::vector<gps::GpsRecord> unfixed = Records(output);
  ASSERT_EQ(unfixed.size(), 1u);
  EXPECT_TRUE(SameRecord(unfixed[0], all[5]));
  EXPECT_FALSE(fs::exists(gpx));
}

// The index goes into files with 'moov' before the media (written for
// streaming: the media and its chunk offsets move on) and after it; the
// pictures still decode and the records read back.
TEST(Clip, GpsIndexGoesIntoEitherLayoutOfMp4) {
  const std::string source = GpsRecording("clip_source.mp4", 640, 480, 6.0);
  const std::string plain = Recording("clip_plain.mp4", 640, 480, 1.0);
  ASSERT_FALSE(source.empty());
  ASSERT_FALSE(plain.empty());
  const auto file = gps::FileSource::Open(source);
  ASSERT_TRUE(file);
  const gps::Mp4GpsLayout layout = gps::WalkMp4(*file, gps::QuietTrace);
  const std::vector<gps::GpsBlock> blocks = gps::CopyGpsBlocks(*file, layout, 1, 3);
  ASSERT_EQ(blocks.size(), 3u);
  const std::vector<gps::GpsRecord> all = Records(source);
  const int before = ReadPictures(plain).count;
  for (const bool streaming : {true, false}) {
    SCOPED_TRACE(streaming ? "moov first" : "moov last");
    const std::string target = ScratchPath(streaming ? "index_first.mp4" : "index_last.mp4");
    fs::remove(target);
    if (streaming) {
      Shell("ffmpeg -v error -y -i '" + plain + "' -c copy -movflags +faststart '" + target + "'");
    } else {
      fs::copy_file(plain, target);
    }
    ASSERT_TRUE(fs::exists(target));
    std::string error;
    ASSERT_TRUE(gps::AddGpsIndex(target, blocks, &error)) << error;
    const std::vector<gps::GpsRecord> read = Records(target);
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(SameRecord(read[i], all[1 + i])) << i;
    const Pictures pictures = ReadPictures(target);
    EXPECT_EQ(pictures.count, before);
    EXPECT_EQ(pictures.unreadable, 0) << "the media moved without its chunk offsets";
    EXPECT_EQ(DecodeSound(target).samples.size(), DecodeSound(plain).samples.size());
  }
  // Not an MP4: refused with a reason, the file left as it was.
  const std::string text = ScratchPath("index_not_mp4.mp4");
  std::ofstream(text) << "no boxes here";
  std::string error;
  EXPECT_FALSE(gps::AddGpsIndex(text, blocks, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fs::file_size(text), 13u);
}

}  // namespace

namespace {

// The luma of one picture of a file, rows from the top.
std::vector<uint8_t> Luma(const std::string& path, int wanted, int* width, int* height) {
  std::vector<uint8_t> luma;
  ForEachPicture(path, [&](int index, double, const AVFrame* f) {
    if (index != wanted) return true;
    *width = f->width, *height = f->height;
    for (int y = 0; y < f->height; ++y) luma.insert(luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
    return false;
  });
  return luma;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t first, size_t last) {
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(std::max<size_t>(1, last - first));
}

// How far the captioned picture's band is from the plain picture with the
// band of `text` blended over it.
double BandError(const std::vector<uint8_t>& captioned, const std::vector<uint8_t>& plain, int width, int height,
                 const std::string& text) {
  domeconvert::CaptionPainter painter(width, height);
  const std::vector<uint8_t>& band = painter.Band(text);
  double error = 0;
  for (int y = painter.band_top(); y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &band[(size_t(y - painter.band_top()) * width + x) * 4];
      const double a = p[3] / 255.0;
      const double over = 16 * a + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0];
      const size_t i = size_t(y) * width + x;
      error += std::abs(captioned[i] - (plain[i] * (1 - a) + over));
    }
  }
  return error / (double(width) * (height - painter.band_top()));
}

}  // namespace

// The caption shows each second's own record along the bottom and leaves
// the rest of the picture alone.
TEST(Clip, CaptionShowsTheRecordOfEachSecond) {
  const std::string source = GpsRecording("clip_source.mp4", 640, 480, 6.0);
  ASSERT_FALSE(source.empty());
  const std::string plain = ScratchPath("caption_plain.mp4"), captioned = ScratchPath("caption_on.mp4");
  const std::string command = "env -u DISPLAY " + std::string(KESTRA_BIN_DIR) +
                              "/domeconvert --overwrite --size 640x480 --mode 0 --from 1 --to 3 --units km/h "
                              "--calibration '" + LensFile(640, 480) + "' '" + source + "' --output ";
  int status = -1;
  Shell(command + "'" + plain + "' 2>&1", &status);
  ASSERT_EQ(status, 0);
  const std::string log = Shell(command + "'" + captioned + "' --caption 2>&1", &status);
  ASSERT_EQ(status, 0) << log;

  const std::vector<gps::GpsRecord> records = Records(source);
  ASSERT_GE(records.size(), 4u);
  domeconvert::CaptionStyle style;
  style.unit = gps::SpeedUnit::kKmh;
  domeconvert::CaptionPainter painter(640, 480);
  const size_t band = size_t(painter.band_top()) * 640;
  // Picture 0 shows source second 1, picture 45 source second 2.
  for (const auto& [picture, second] : {std::pair{0, 1}, std::pair{45, 2}}) {
    SCOPED_TRACE("picture " + std::to_string(picture));
    int w = 0, h = 0;
    const std::vector<uint8_t> with = Luma(captioned, picture, &w, &h), without = Luma(plain, picture, &w, &h);
    ASSERT_EQ(with.size(), size_t(640 * 480));
    ASSERT_EQ(without.size(), with.size());
    EXPECT_LT(MeanDifference(with, without, 0, band), 2.0) << "the picture above the band changed";
    EXPECT_GT(MeanDifference(with, without, band, with.size()), 10.0) << "no band";
    const std::string own = domeconvert::CaptionText(records[second], style);
    EXPECT_NE(own.find("km/h"), std::string::npos) << own;
    const double own_error = BandError(with, without, w, h, own);
    for (const int other : {second - 1, second + 1}) {
      EXPECT_LT(own_error * 1.5, BandError(with, without, w, h, domeconvert::CaptionText(records[other], style)))
          << "the band shows second " << other << "'s text rather than " << own;
    }
  }
}

TEST(Clip, CaptionTextInTheUsersUnitsAndWords) {
  gps::GpsRecord r{};
  r.year = 24, r.month = 5, r.day = 1, r.hour = 14, r.minute = 3, r.second = 22;
  r.Status = 'A', r.nsInd = 'S', r.ewInd = 'E';
  r.latitude = 22.5431, r.longitude = 113.952, r.speed = 10;
  domeconvert::CaptionStyle style;
  style.unit = gps::SpeedUnit::kMph;
  ASSERT_TRUE(domeconvert::ParseHemispheres("北纬,南纬,东经,西经", &style.hemispheres));
  EXPECT_EQ(domeconvert::CaptionText(r, style),
            "2024-05-01 14:03:22  " + gps::FormatSpeed(10, gps::SpeedUnit::kMph) + "  南纬 22.54310\u00b0  东经 113.95200\u00b0");
  r.Status = 'V';  // no fix: the camera's clock only
  EXPECT_EQ(domeconvert::CaptionText(r, style), "2024-05-01 14:03:22");
  for (const char* bad : {"N,S,E", "N,S,E,W,X", "N,,E,W", ""}) EXPECT_FALSE(domeconvert::ParseHemispheres(bad, &style.hemispheres)) << bad;
}
