// How fast the converter turns a 2880 x 2880 fisheye recording into a
// 1280 x 768 view, side by side with what ffmpeg takes for a plain scaled
// transcode and for its own fisheye-to-flat filter (v360), with the same
// x264 preset and bit rate; and how many pictures a second the remap alone
// manages for one and four views; and what a short clip costs against
// converting the whole recording it is cut from (the clip seeks to the key
// frame before its start, so it decodes only its own pictures and a few
// before them); and what the caption costs.
//
//   convert_bench [--seconds S] [--smoke] [--remap-only] [--no-clip] [--clip-only] [RECORDING]
//
// Without RECORDING a synthetic one is written once beside the program.

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "domeconvert/domeconvert.h"
#include "caption.h"
#include "plane_remap.h"
#include "platform/paths.h"
#include "samplegen/recording.h"
#include "samplegen/sample_set.h"
#include "source_map.h"
#include "transcoder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
  int picture = 2880;  // square fisheye picture, pixels
  int width = 1280, height = 768;
  double seconds = 10;
  int bit_rate = 10240;  // kbit/s
  const char* preset = "veryfast";
  double remap_seconds = 3;  // how long each remap figure runs
  std::string recording;
  // The clip figures: a clip of clip_seconds from clip_from, cut from a
  // recording of long_seconds with a clip_picture square picture.
  int clip_picture = 1440;
  double long_seconds = 180, clip_seconds = 10, clip_from = 85;
  int clip_width = 640, clip_height = 384;
};

// The lens reader prints the calibration it loads; the figures stay readable
// without it.
template <typename Call>
auto Quietly(Call call) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  const auto result = call();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
  return result;
}

// Processor time of the whole process, seconds: on a shared machine the
// wall clock also counts other programs' turns.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Folder() {
  const std::string folder = platform::ProgramFolder() + "convert_bench_files/";
  std::filesystem::create_directories(folder);
  return folder;
}

// A synthetic square fisheye recording, written once beside the program.
bool SyntheticRecording(int picture, double seconds, std::string* path, bool gps = false) {
  *path = Folder() + "fisheye_" + std::to_string(picture) + "_" + std::to_string(int(seconds)) + "s" +
          (gps ? "_gps" : "") + ".mp4";
  if (std::filesystem::exists(*path)) return true;
  std::printf("writing %s ...\n", path->c_str());
  std::fflush(stdout);
  samplegen::RecordingSpec spec;
  spec.path = *path;
  spec.width = spec.height = picture;
  spec.frames = int(seconds * spec.fps);
  if (gps) spec.gps = samplegen::GpsCarrier::kMp4Box;
  std::string error;
  if (!samplegen::WriteRecording(spec, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), false;
  return true;
}

bool MakeRecording(Setup& s) {
  return !s.recording.empty() || SyntheticRecording(s.picture, s.seconds, &s.recording);
}

std::string LensPath(int picture) {
  const std::string path = Folder() + "lens_" + std::to_string(picture) + ".inf";
  if (!std::filesystem::exists(path)) samplegen::WriteLensCalibration(path, picture, picture);
  return path;
}
std::string LensPath(const Setup& s) { return LensPath(s.picture); }

// Wall time of a shell command, or -1 when it fails.
double TimeCommand(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Since(start);
}

double TimeDomeconvert(const Setup& s, const std::string& output) {
  std::vector<char> source(s.recording.begin(), s.recording.end()), lens, out(output.begin(), output.end());
  const std::string lens_path = LensPath(s);
  lens.assign(lens_path.begin(), lens_path.end());
  source.resize(kConvertPathChars);
  lens.resize(kConvertPathChars);
  out.resize(kConvertOutputPathChars);
  ConvertParams p{};
  p.source_path = source.data();
  p.calibration_path = lens.data();
  p.output_path = out.data();
  p.bit_rate = s.bit_rate;
  p.output_width = s.width;
  p.output_height = s.height;
  p.viewport_count = 1;
  p.draw_mode[0] = 2;
  p.pitch[0] = 70;
  p.width[0] = s.width;
  p.height[0] = s.height;
  const auto start = Clock::now();
  ISS_Domeconvert* converter = CreateDomeconvert();
  int code = Quietly([&] { return converter->Prepare(&p); });
  ConvertTime length{};
  converter->GetLength(&length);
  if (code == 0) code = converter->Convert({0, 0, 0}, length);
  while (code == 0 && converter->IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (code == 0) code = converter->Finish();
  if (code != 0) std::fprintf(stderr, "domeconvert: %s\n", converter->GetErrorText());
  DestroyDomeconvert(converter);
  return code == 0 ? Since(start) : -1;
}

// Pictures per second of the remap alone over a synthetic picture, by the
// wall clock and per second of processor time.
struct Rate {
  double wall, cpu;
};
Rate RemapRate(const Setup& s, const std::vector<domeconvert::ViewSetup>& views) {
  domeconvert::ProjectionSetup projection;
  projection.calibration_path = LensPath(s);
  projection.picture_width = projection.picture_height = s.picture;
  projection.output_width = s.width;
  projection.output_height = s.height;
  projection.views = views;
  domeconvert::SourceMap map;
  std::string error;
  const auto projected = Clock::now();
  if (!Quietly([&] { return domeconvert::BuildSourceMap(projection, &map, &error); }))
    return std::fprintf(stderr, "%s\n", error.c_str()), Rate{-1, -1};
  const int half = s.picture / 2;
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size_t(s.picture) * s.picture, 100),
                                    std::vector<uint8_t>(size_t(half) * half, 120),
                                    std::vector<uint8_t>(size_t(half) * half, 140)};
  for (size_t i = 0; i < planes[0].size(); ++i) planes[0][i] = uint8_t(i * 31);
  domeconvert::PlaneRemap remap[3];
  remap[0].Build(map, 1, s.picture, s.picture, s.picture, 16);
  remap[1].Build(map, 2, half, half, half, 128);
  remap[2].Build(map, 2, half, half, half, 128);
  std::printf("%-34s %8.3f s\n", ("projection and taps, " + std::to_string(views.size()) + " view(s)").c_str(),
              Since(projected));
  std::vector<uint8_t> out[3] = {std::vector<uint8_t>(size_t(s.width) * s.height),
                                 std::vector<uint8_t>(size_t(s.width / 2) * (s.height / 2)),
                                 std::vector<uint8_t>(size_t(s.width / 2) * (s.height / 2))};
  domeconvert::RowWorkers workers(domeconvert::DefaultThreads());
  int pictures = 0;
  const auto start = Clock::now();
  const double cpu_start = CpuSeconds();
  while (Since(start) < s.remap_seconds) {
    workers.Run(s.height, [&](int first, int last) {
      remap[0].Run(planes[0].data(), out[0].data(), s.width, first, last);
      remap[1].Run(planes[1].data(), out[1].data(), s.width / 2, first / 2, last / 2);
      remap[2].Run(planes[2].data(), out[2].data(), s.width / 2, first / 2, last / 2);
    });
    ++pictures;
  }
  return {pictures / Since(start), pictures / (CpuSeconds() - cpu_start)};
}

void PrintRow(const char* name, double seconds, double reference) {
  if (seconds < 0) return (void)std::printf("%-34s failed\n", name);
  std::printf("%-34s %8.2f s  %5.2f x scale-only\n", name, seconds, reference > 0 ? seconds / reference : 0.0);
}

// The three transcodes side by side; domeconvert's wall time, or -1 when it
// failed.
double CompareWithFfmpeg(const Setup& s) {
  const std::string folder = Folder();
  const std::string common = " -c:v libx264 -preset " + std::string(s.preset) + " -b:v " + std::to_string(s.bit_rate) +
                             "k -c:a copy -movflags +faststart ";
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y -i '" + s.recording + "' ";
  std::printf("%s -> %dx%d, x264 %s, %d kbit/s, %u threads\n", s.recording.c_str(), s.width, s.height, s.preset,
              s.bit_rate, std::thread::hardware_concurrency());
  const double scale_only = TimeCommand(ffmpeg + "-vf scale=" + std::to_string(s.width) + ":" +
                                        std::to_string(s.height) + common + "'" + folder + "scale.mp4'");
  // The same single view as domeconvert's: 70 degrees up from the lens axis.
  const double v360 =
      TimeCommand(ffmpeg + "-vf v360=input=fisheye:output=flat:ih_fov=200:iv_fov=200:h_fov=100:v_fov=70:pitch=-20:w=" +
                  std::to_string(s.width) + ":h=" + std::to_string(s.height) + common + "'" + folder + "v360.mp4'");
  const double ours = TimeDomeconvert(s, folder + "domeconvert.mp4");
  PrintRow("ffmpeg scale-only transcode", scale_only, scale_only);
  PrintRow("ffmpeg v360 fisheye -> flat", v360, scale_only);
  PrintRow("domeconvert (one view)", ours, scale_only);
  if (ours > 0 && scale_only > 0)
    std::printf("targets: <= 1.15 x scale-only: %s; faster than v360: %s\n",
                ours <= 1.15 * scale_only ? "met" : "MISSED", v360 < 0 || ours < v360 ? "met" : "MISSED");
  return ours;
}

struct TranscodeFigure {
  double seconds = -1;  // wall time of Open and Run
  int decoded = 0, written = 0;
};

// One view of the recording through the transcoder itself, which counts
// the pictures it decodes as well as those it writes.
TranscodeFigure Transcode(const Setup& s, const std::string& source, int64_t start_us, int64_t end_us,
                          const std::string& output, bool caption = false) {
  domeconvert::TranscodeSettings settings;
  settings.source_path = source;
  settings.output_path = output;
  settings.projection.calibration_path = LensPath(s.clip_picture);
  settings.projection.output_width = s.clip_width;
  settings.projection.output_height = s.clip_height;
  settings.projection.views = {{2, {70, 0, 0}, 0, 0, 0, s.clip_width, s.clip_height}};
  settings.bit_rate_kbps = s.bit_rate;
  settings.preset = s.preset;
  settings.caption = caption;
  TranscodeFigure figure;
  const auto start = Clock::now();
  domeconvert::Transcoder transcoder;
  domeconvert::TranscodeProgress progress;
  std::atomic<bool> stop{false};
  std::string error;
  if (!Quietly([&] { return transcoder.Open(settings, &error); }) ||
      !transcoder.Run(start_us, end_us, stop, &progress, &error)) {
    std::fprintf(stderr, "transcode: %s\n", error.c_str());
    return figure;
  }
  figure.seconds = Since(start);
  figure.decoded = progress.decoded;
  figure.written = progress.frames;
  return figure;
}

// The caption alone on pictures of the output's size: blending the band
// into every picture, and drawing a new text once a second.
void CaptionFigures(const Setup& s) {
  av::Frame picture(av_frame_alloc());
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = s.width;
  picture->height = s.height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return;
  domeconvert::CaptionPainter painter(s.width, s.height);
  domeconvert::CaptionStyle style;
  gps::GpsRecord record{};
  record.year = 2024, record.month = 6, record.day = 15, record.hour = 10, record.Status = 'A';
  record.nsInd = 'N', record.ewInd = 'E', record.latitude = 22.5431, record.longitude = 113.952, record.speed = 12;
  constexpr int kPictures = 600, kPerSecond = 30;
  const auto start = Clock::now();
  for (int i = 0; i < kPictures; ++i) {
    record.second = i / kPerSecond % 60;
    painter.Paint(domeconvert::CaptionText(record, style), picture.get());
  }
  const double per_picture = Since(start) / kPictures;
  const auto drawn = Clock::now();
  for (int i = 0; i < 50; ++i) {
    record.second = i % 60;
    painter.Band(domeconvert::CaptionText(record, style) + (i % 2 ? " " : ""));
  }
  std::printf("%-34s %8.3f ms per picture at %dx%d (%.3f ms to draw a new text)\n", "caption", 1000 * per_picture,
              s.width, s.height, 1000 * Since(drawn) / 50);
}

// A clip against the whole recording it is cut from: time and pictures
// decoded. The clip must not decode the whole file.
bool ClipFigures(const Setup& s) {
  std::string source;
  if (!SyntheticRecording(s.clip_picture, s.long_seconds, &source, true)) return false;
  const int64_t from_us = int64_t(s.clip_from * 1e6), to_us = int64_t((s.clip_from + s.clip_seconds) * 1e6);
  // The faster of two runs each, so that a warm file cache or another
  // program's turn does not pass for the caption's cost.
  const auto best = [&](bool caption) {
    const std::string output = Folder() + (caption ? "clip_caption.mp4" : "clip.mp4");
    const TranscodeFigure first = Transcode(s, source, from_us, to_us, output, caption);
    const TranscodeFigure second = Transcode(s, source, from_us, to_us, output, caption);
    return first.seconds >= 0 && first.seconds < second.seconds ? first : second;
  };
  const TranscodeFigure clip = best(false), captioned = best(true);
  const TranscodeFigure whole = Transcode(s, source, 0, 0, Folder() + "whole.mp4");
  if (clip.seconds < 0 || whole.seconds < 0 || captioned.seconds < 0) return false;
  std::printf("%s -> %dx%d, one view\n", source.c_str(), s.clip_width, s.clip_height);
  char name[64];
  std::snprintf(name, sizeof name, "clip %.0f s from %.0f s", s.clip_seconds, s.clip_from);
  std::printf("%-34s %8.2f s  decoded %6d pictures, wrote %6d\n", name, clip.seconds, clip.decoded, clip.written);
  std::snprintf(name, sizeof name, "the same clip with the caption");
  std::printf("%-34s %8.2f s  %+.2f ms per picture\n", name, captioned.seconds,
              1000.0 * (captioned.seconds - clip.seconds) / std::max(1, captioned.written));
  std::snprintf(name, sizeof name, "whole recording, %.0f s", s.long_seconds);
  std::printf("%-34s %8.2f s  decoded %6d pictures, wrote %6d\n", name, whole.seconds, whole.decoded, whole.written);
  std::printf("clip: %.1f %% of the whole's time, %.1f %% of its decoded pictures; decodes only its span: %s\n",
              100.0 * clip.seconds / whole.seconds, 100.0 * clip.decoded / std::max(1, whole.decoded),
              clip.decoded < whole.decoded / 2 ? "yes" : "NO");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Setup s;
  bool remap_only = false, clip = true, clip_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") {
      s.picture = 640, s.width = 320, s.height = 192, s.seconds = 1, s.remap_seconds = 0.2;
      s.clip_picture = 320, s.long_seconds = 12, s.clip_seconds = 2, s.clip_from = 6;
      s.clip_width = 160, s.clip_height = 96;
    } else if (arg == "--no-clip") {
      clip = false;
    } else if (arg == "--clip-only") {
      clip_only = true;
    } else if (arg == "--remap-only") {
      remap_only = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      s.seconds = std::atof(argv[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: convert_bench [--seconds S] [--smoke] [--remap-only] [--no-clip] [--clip-only] [RECORDING]\n");
      return 2;
    } else {
      s.recording = arg;
    }
  }
  av_log_set_level(AV_LOG_ERROR);
  if (clip_only) return CaptionFigures(s), ClipFigures(s) ? 0 : 1;
  double ours = 0;
  if (!remap_only) {
    if (!MakeRecording(s)) return 1;
    ours = CompareWithFfmpeg(s);
  }
  const float pitch = 25;
  const int w = s.width / 2, h = s.height / 2;
  const Rate one = RemapRate(s, {{2, {70, 0, 0}, 0, 0, 0, s.width, s.height}});
  const Rate four = RemapRate(s, {{2, {pitch, -160, 0}, 0, 0, 0, w, h},
                                    {2, {pitch, -45, 0}, 0, w, 0, w, h},
                                    {2, {pitch, 90, 0}, 0, 0, h, w, h},
                                    {2, {pitch, -90, 0}, 0, w, h, w, h}});
  std::printf("%-34s %8.1f pictures/s  %8.1f per processor second\n", "remap, one view", one.wall, one.cpu);
  std::printf("%-34s %8.1f pictures/s  %8.1f per processor second\n", "remap, four views", four.wall, four.cpu);
  CaptionFigures(s);
  if (clip && !remap_only && !ClipFigures(s)) return 1;
  return remap_only || ours > 0 ? 0 : 1;
}
