// domeconvert: the converter library from the command line, one input
// after another, on machines with or without a display.

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli_options.h"
#include "domeconvert/domeconvert.h"
#include "domeconvert/domeconvert_options.h"
#include "platform/find_files.h"
#include "platform/paths.h"
#include "platform/program_info.h"

namespace {

using namespace domeconvert_cli;

volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

struct ConverterDeleter {
  void operator()(ISS_Domeconvert* c) const { DestroyDomeconvert(c); }
};
using Converter = std::unique_ptr<ISS_Domeconvert, ConverterDeleter>;

// The picture width of a recording, 0 when it has none.
int PictureWidth(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return 0;
  int width = 0;
  if (avformat_find_stream_info(context, nullptr) >= 0) {
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) width = context->streams[index]->codecpar->width;
  }
  avformat_close_input(&context);
  return width;
}

// As the player chooses: a calibration file beside the recording, else the
// one for its picture width in the program folder.
std::string CalibrationFor(const Options& options, const std::string& input) {
  if (!options.calibration.empty()) return options.calibration;
  const std::string folder = platform::FolderOf(input);
  const std::vector<std::string> beside = platform::FindFiles(folder.empty() ? "." : folder, "*.inf");
  if (!beside.empty()) return platform::JoinPath(folder, beside.front());
  const int width = PictureWidth(input);
  const std::string by_width = platform::ProgramFolderFile(std::to_string(width) + ".inf");
  return width > 0 && platform::FileExists(by_width) ? by_width : "";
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

// Converts one input; false with `error` set.
bool ConvertOne(const Options& options, const std::string& input, const std::string& output, bool show_bar,
                std::string* error) {
  if (!options.overwrite && platform::FileExists(output))
    return *error = "\"" + output + "\" exists (--overwrite replaces it)", false;
  // Looking for the calibration may open the input, which must not wait on
  // a pipe or a device for ever.
  if (!platform::FileExists(input)) return *error = "not a recording file (missing, a folder, a pipe or a device)", false;
  const std::string calibration = CalibrationFor(options, input);
  if (calibration.empty()) return *error = "no calibration file for it (use --calibration)", false;
  std::vector<View> views;
  if (!ArrangeViews(options, &views, error)) return false;

  std::string source = input, calib = calibration, out = output;
  source.resize(kConvertPathChars, '\0');
  calib.resize(kConvertPathChars, '\0');
  out.resize(kConvertOutputPathChars, '\0');
  if (input.size() >= kConvertPathChars || calibration.size() >= kConvertPathChars ||
      output.size() >= kConvertOutputPathChars)
    return *error = "a path is too long", false;
  ConvertParams params{};
  params.source_path = source.data();
  params.calibration_path = calib.data();
  params.output_path = out.data();
  params.bit_rate = options.bitrate;
  params.output_width = options.width;
  params.output_height = options.height;
  params.face = domeconvert_cli::FaceNumber(options);
  params.viewport_count = static_cast<int32_t>(views.size());
  for (size_t i = 0; i < views.size(); ++i) {
    const View& v = views[i];
    params.draw_mode[i] = v.mode;
    params.pitch[i] = v.angles[0];
    params.yaw[i] = v.angles[1];
    params.roll[i] = v.angles[2];
    params.zoom[i] = v.zoom;
    params.x[i] = v.x;
    params.y[i] = v.y;
    params.width[i] = v.width;
    params.height[i] = v.height;
  }

  Converter converter(CreateDomeconvert());
  if (!converter) return *error = "out of memory", false;
  const DomeconvertOptions settings{options.preset.c_str(), options.jobs};
  if (DomeconvertSetOptions(converter.get(), &settings) != 0 ||
      Quietly([&] { return converter->Prepare(&params); }) != 0 ||
      converter->Convert(options.from, options.to) != 0)
    return *error = converter->GetErrorText(), false;
  const std::string name = platform::FileNameOf(input);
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
  signal(SIGINT, OnInterrupt);
  signal(SIGTERM, OnInterrupt);
  // Each failure is reported once, as the converter's own line.
  av_log_set_level(AV_LOG_FATAL);
  const bool show_bar = isatty(STDERR_FILENO);
  int failures = 0;
  for (const std::string& input : options.inputs) {
    if (g_interrupted) break;
    const std::string output = OutputPathFor(options, input);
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
