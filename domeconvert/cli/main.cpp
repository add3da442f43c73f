// domeconvert: the converter library from the command line, one input
// after another, on machines with or without a display.

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "calib/calibration_choice.h"
#include "calib/frame_capture.h"
#include "cli_options.h"
#include "domeconvert/domeconvert.h"
#include "domeconvert/domeconvert_options.h"
#include "gps/speed_unit.h"
#include "platform/paths.h"
#include "platform/program_info.h"
#include "playback/view_layout.h"

namespace {

using namespace domeconvert_cli;

// The signal may be handled on the converter's thread while the main
// thread polls: a lock-free atomic is safe in a handler and reaches the
// other thread, where a volatile flag does neither.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnInterrupt(int) { g_interrupted.store(true, std::memory_order_relaxed); }

constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

struct ConverterDeleter {
  void operator()(ISS_Domeconvert* c) const { DestroyDomeconvert(c); }
};
using Converter = std::unique_ptr<ISS_Domeconvert, ConverterDeleter>;

// The picture size of a recording; false when it has no picture.
bool PictureSize(const std::string& path, int* width, int* height) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
  bool found = false;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      *width = context->streams[index]->codecpar->width;
      *height = context->streams[index]->codecpar->height;
      found = *width > 0 && *height > 0;
    }
  }
  avformat_close_input(&context);
  return found;
}

void Say(const std::string& input, const std::string& text) {
  std::fprintf(stderr, "domeconvert: %s: %s\n", input.c_str(), text.c_str());
}

// A calibration file prepared from a recording for one conversion, removed
// with the object.
struct PreparedFile {
  std::string path;
  ~PreparedFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The lens calibration for an input, chosen as the player chooses
// (calib/calibration_choice.h): the one given, else one beside the
// recording (its picture size first), else the program folder's file for
// its width, else one prepared from its first picture with the lens
// detector. Files that are no calibration are passed over with a caution.
bool ChooseCalibration(const Options& options, const std::string& input, int width, int height,
                       PreparedFile* prepared, std::string* calibration, std::string* error) {
  if (!options.calibration.empty()) {
    const std::string problem = calib::CalibrationFileProblem(options.calibration);
    if (!problem.empty()) return *error = "--calibration " + options.calibration + ": " + problem, false;
    return *calibration = options.calibration, true;
  }
  std::vector<std::string> cautions;
  *calibration = calib::ChooseCalibrationBeside(input, width, height, &cautions);
  if (calibration->empty()) *calibration = calib::WidthCalibrationFile(platform::ProgramFolder(), width, &cautions);
  for (const std::string& caution : cautions) Say(input, "caution: " + caution);
  if (!calibration->empty()) return Say(input, "lens calibration " + *calibration), true;
  char temp[] = "/tmp/domeconvert-lens-XXXXXX.inf";
  const int fd = mkstemps(temp, 4);
  if (fd < 0) return *error = "cannot make a calibration file: " + std::string(std::strerror(errno)), false;
  close(fd);
  prepared->path = temp;
  if (calib::CaculateVideoBiaodingA(input.c_str(), temp) != 0) {
    return *error = "no calibration file for it, and no lens circle in its first picture to prepare one from "
                    "(use --calibration)",
           false;
  }
  Say(input, "no calibration file for it: prepared one from its first picture");
  return *calibration = temp, true;
}

// Why the output may not be written; empty when it may. Only a regular
// file is ever replaced, and only with --overwrite: the finished file is
// renamed over the output, which would put a file in place of a pipe or a
// device node.
std::string OutputProblem(const std::string& output, bool overwrite) {
  struct stat info {};
  if (stat(output.c_str(), &info) != 0) return {};
  if (!S_ISREG(info.st_mode)) return "\"" + output + "\" exists and is not a regular file: it is never replaced";
  if (!overwrite) return "\"" + output + "\" exists (--overwrite replaces it)";
  return {};
}

// The library prints the calibration it reads on standard output; the
// command line keeps that for its own report lines.
template <typename Call>
int Quietly(Call call) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
  const int result = call();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, STDOUT_FILENO), close(saved);
  if (null >= 0) close(null);
  return result;
}

void ShowProgress(const ConvertProgress& p, const std::string& name) {
  const int filled = static_cast<int>(p.percent / 100.0f * kBarWidth);
  std::fprintf(stderr, "\r[%s%s] %6.2f%%  %4d fps  %02d:%02d left  %s ", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '.').c_str(), p.percent, p.frames_per_second, p.remaining_minutes,
               p.remaining_seconds, name.c_str());
  std::fflush(stderr);
}

// The views and calibration of one input: a rear camera's flat recording
// is copied flat, scaled to the output (the player shows it flat too);
// anything else is unwarped through its lens calibration.
bool PlanInput(const Options& options, const std::string& input, PreparedFile* prepared, std::string* calibration,
               std::vector<View>* views, std::string* error) {
  int width = 0, height = 0;
  if (!PictureSize(input, &width, &height)) return *error = "not a recording with a picture", false;
  if (playback::IsRearCameraRecording(input)) {
    Say(input, "a rear camera's flat recording: copied flat, scaled to " + std::to_string(options.width) + "x" +
                   std::to_string(options.height));
    calibration->clear();
    *views = {View{playback::kDrawFlat, {0, 0, 0}, 0, 0, 0, options.width, options.height}};
    return true;
  }
  return ChooseCalibration(options, input, width, height, prepared, calibration, error) &&
         ArrangeViews(options, views, error);
}

// The record's texts, which must outlive the converter.
struct RecordTexts {
  std::string source, calibration, output;
};

bool FillRecord(const Options& options, const std::vector<View>& views, RecordTexts* texts, ConvertParams* params,
                std::string* error) {
  if (texts->source.size() >= kConvertPathChars || texts->calibration.size() >= kConvertPathChars ||
      texts->output.size() >= kConvertOutputPathChars)
    return *error = "a path is too long", false;
  texts->source.resize(kConvertPathChars, '\0');
  texts->calibration.resize(kConvertPathChars, '\0');
  texts->output.resize(kConvertOutputPathChars, '\0');
  *params = ConvertParams{};
  params->source_path = texts->source.data();
  params->calibration_path = texts->calibration.data();
  params->output_path = texts->output.data();
  params->bit_rate = options.bitrate;
  params->output_width = options.width;
  params->output_height = options.height;
  params->face = domeconvert_cli::FaceNumber(options);
  params->viewport_count = static_cast<int32_t>(views.size());
  for (size_t i = 0; i < views.size(); ++i) {
    const View& v = views[i];
    params->draw_mode[i] = v.mode;
    params->pitch[i] = v.angles[0];
    params->yaw[i] = v.angles[1];
    params->roll[i] = v.angles[2];
    params->zoom[i] = v.zoom;
    params->x[i] = v.x;
    params->y[i] = v.y;
    params->width[i] = v.width;
    params->height[i] = v.height;
  }
  return true;
}

// Runs the converter on the record to its end or an interrupt.
bool RunConverter(const Options& options, ConvertParams* params, const std::string& name, bool show_bar,
                  std::string* error) {
  Converter converter(CreateDomeconvert());
  if (!converter) return *error = "out of memory", false;
  const gps::SpeedUnit unit = options.units.empty() ? gps::UserSpeedUnit() : *gps::ParseSpeedUnit(options.units);
  const DomeconvertOptions settings{options.preset.c_str(), options.jobs, options.caption ? 1 : 0,
                                    unit == gps::SpeedUnit::kMph ? 1 : 0, "N,S,E,W"};
  if (DomeconvertSetOptions(converter.get(), &settings) != 0 ||
      Quietly([&] { return converter->Prepare(params); }) != 0 ||
      converter->Convert(options.from, options.to) != 0)
    return *error = converter->GetErrorText(), false;
  ConvertProgress progress{};
  while (converter->IsBusy() && !g_interrupted) {
    std::this_thread::sleep_for(kPollInterval);
    converter->GetProgress(&progress);
    if (show_bar) ShowProgress(progress, name);
  }
  if (show_bar) std::fprintf(stderr, "\n");
  const bool stopped = g_interrupted;
  if (converter->Finish() != 0) return *error = converter->GetErrorText(), false;
  if (stopped) return *error = "interrupted", false;
  return true;
}

// Converts one input; false with `error` set.
bool ConvertOne(const Options& options, const std::string& input, const std::string& output, bool show_bar,
                std::string* error) {
  if (const std::string problem = OutputProblem(output, options.overwrite); !problem.empty())
    return *error = problem, false;
  // Looking for the calibration opens the input, which must not wait on a
  // pipe or a device for ever.
  if (!platform::FileExists(input)) return *error = "not a recording file (missing, a folder, a pipe or a device)", false;
  PreparedFile prepared;
  RecordTexts texts{input, "", output};
  std::vector<View> views;
  ConvertParams params{};
  return PlanInput(options, input, &prepared, &texts.calibration, &views, error) &&
         FillRecord(options, views, &texts, &params, error) &&
         RunConverter(options, &params, platform::FileNameOf(input), show_bar, error);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return platform::CommandLineError("domeconvert", error);
  if (options.help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }
  if (options.version) return platform::PrintVersion("domeconvert");
  if (options.inputs.size() > 1 && !options.output.empty() && options.output.back() != '/' &&
      !platform::FolderExists(options.output)) {
    std::fprintf(stderr, "domeconvert: --output must be a folder for several inputs\n");
    return 2;
  }
  // A closed terminal ends a run as an interrupt does: the unfinished file
  // is removed.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, OnInterrupt);
  // Each failure is reported once, as the converter's own line.
  av_log_set_level(AV_LOG_FATAL);
  const bool show_bar = isatty(STDERR_FILENO);
  int failures = 0;
  std::vector<std::string> renamed;
  const std::vector<std::string> outputs = OutputPathsFor(options, &renamed);
  for (const std::string& note : renamed) std::fprintf(stderr, "domeconvert: %s\n", note.c_str());
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    if (g_interrupted) break;
    const std::string& input = options.inputs[i];
    const std::string& output = outputs[i];
    const auto began = std::chrono::steady_clock::now();
    std::string why;
    if (ConvertOne(options, input, output, show_bar, &why)) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      std::printf("converted %s -> %s in %.1f s\n", input.c_str(), output.c_str(), seconds);
    } else {
      ++failures;
      std::fprintf(stderr, "domeconvert: %s: %s\n", input.c_str(), why.c_str());
    }
    std::fflush(stdout);
  }
  return failures == 0 && !g_interrupted ? 0 : 1;
}
