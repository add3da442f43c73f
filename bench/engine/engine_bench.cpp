// Playback figures of the engine:
//  - per recording in draw mode 0: CPU time per second of playback against
//    `ffmpeg -benchmark` decoding the same file to nothing (the engine
//    decodes, converts into its ring, resamples the sound and presents each
//    picture), CPU by thread, time from Play to the first presented picture
//    and resident memory;
//  - for every draw mode, one view filling a 1280 x 720 window and four
//    views of 640 x 360, on the 2880 x 2880 recording with and without
//    sound and on the 1920 x 1080 one of 60 pictures a second: pictures
//    presented and dropped, wall time, CPU of the process and of the X
//    server, and sound minus picture over the last second; beside it, when
//    mpv is installed, the same recording played by mpv with FFmpeg's v360
//    unwarping (one view, or four joined by xstack; the plain picture for
//    draw mode 0), and our CPU over its CPU;
//  - everywhere, the audio/video offset: master clock minus the time of
//    each picture when it is taken, over the first and the last second.
// Run it on a display: scripts/run-with-display.sh build/bench/engine_bench
//   [--seconds N]  length of the 2880 x 2880 recordings it makes (default 10)
//   [--smoke]      a second of the short recording: checks that figures come out
//   [--modes L]    only the draw modes in the comma-separated list L (e.g. 1,2)
//                  and only the 2880 x 2880 recordings: a quicker before/after
//   [--no-peer]    without mpv

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domeview/iss_domeview.h"
#include "engine_hooks.h"
#include "peer_player.h"
#include "platform/paths.h"
#include "samplegen/recording.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Taken {
  int64_t offset_ms;  // clock - picture
  Clock::time_point at;
};

// CPU seconds of each live thread of this process, by thread id.
struct ThreadTime {
  std::string name;
  double seconds;
};
std::map<std::string, ThreadTime> ThreadCpu() {
  std::map<std::string, ThreadTime> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line, name;
    std::getline(stat, line);
    const double seconds = engine_bench::StatCpuSeconds(line, &name);
    if (seconds >= 0) threads[task.path().filename()] = {name, seconds};
  }
  return threads;
}

// CPU spent by each thread name between two snapshots; threads that ended
// in between are missing from the second and not counted.
std::map<std::string, double> CpuByName(const std::map<std::string, ThreadTime>& before,
                                        const std::map<std::string, ThreadTime>& after) {
  std::map<std::string, double> byName;
  for (const auto& [tid, time] : after) {
    const auto earlier = before.find(tid);
    byName[time.name] += time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
  }
  return byName;
}

struct Run {
  bool played = false;  // the media opened and at least one picture was shown
  double cpu_seconds = 0;
  double x_server_seconds = -1;  // the X server meanwhile; -1 when it could not be found
  double wall_seconds = 0;
  double first_picture_ms = -1;
  long peak_rss_kb = 0;
  std::vector<Taken> taken;
  std::map<std::string, double> thread_cpu;  // while playing, by thread name
  int ends = 0;
  ISS_PlaybackCounts counts{};
};

// What to play and how: the window, one view or the player's four, the
// draw mode, and how long at most.
struct Setup {
  std::string media, calibration;
  int width = 640, height = 360;
  int mode = 0;
  bool four_views = false;
  double max_seconds = 0;  // 0: to the end
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") return status >> value, value;
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

struct EndSignal {
  std::mutex lock;
  std::condition_variable ended;
  int count = 0;
  static void OnEnd(void* self) {
    auto* signal = static_cast<EndSignal*>(self);
    std::lock_guard<std::mutex> guard(signal->lock);
    ++signal->count;
    signal->ended.notify_all();
  }
};

// The viewports of the setup: the whole window, or four quarters looking
// four ways as the player's four-view layout does.
void Arrange(ISS_Domeview& engine, const Setup& setup) {
  const int w = setup.width, h = setup.height;
  if (!setup.four_views) {
    engine.SetViewport(0, 0, w, h, 0);
    engine.SetDrawMode(setup.mode, 0);
    engine.SetViewAngles(70, 0, 0, 0);
    return;
  }
  const float yaw[4] = {-160, -45, 90, -90};
  for (int vp = 0; vp < 4; ++vp) {
    engine.SetViewport(vp % 2 * w / 2, vp / 2 * h / 2, w / 2, h / 2, vp);
    engine.SetDrawMode(setup.mode, vp);
    engine.SetViewAngles(25, yaw[vp], 0, vp);
  }
}

Run PlayOnce(const Setup& setup) {
  Run run;
  std::mutex lock;
  std::atomic<bool> presentedAny{false};
  Clock::time_point playAt;
  domeview::TestHooks().picture_shown = [&](const domeview::ShownPicture& shown) {
    std::lock_guard<std::mutex> guard(lock);
    run.taken.push_back({shown.clock_ms - shown.picture_ms, Clock::now()});
  };
  domeview::TestHooks().presented = [&] {
    std::lock_guard<std::mutex> guard(lock);
    if (!run.taken.empty() && !presentedAny.exchange(true)) {
      run.first_picture_ms = std::chrono::duration<double, std::milli>(Clock::now() - playAt).count();
    }
  };
  ISS_Domeview* engine = CreateDomeview();
  engine->SetVolume(64);
  ISS_InitParams params{setup.media.c_str(), setup.calibration.c_str(), "", 0, 0, -1, 0};
  if (engine->Init(&params) != 0) {
    std::printf("  cannot open %s: %s", setup.media.c_str(), engine->GetErrorText());
    DestroyDomeview(engine);
    domeview::TestHooks() = {};
    return run;
  }
  engine->SetWindowRect(0, 0, setup.width, setup.height);
  Arrange(*engine, setup);
  EndSignal end;
  const double cpuBefore = CpuSeconds();
  playAt = Clock::now();
  // A limited run lasts that long from its first picture (start-up apart).
  const auto limit = std::chrono::milliseconds(static_cast<int64_t>(setup.max_seconds * 1000));
  const auto limitReached = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return setup.max_seconds > 0 && !run.taken.empty() && Clock::now() >= run.taken.front().at + limit;
  };
  const auto threadsBefore = ThreadCpu();
  const double serverBefore = engine_bench::XServerCpuSeconds();
  if (engine->Play(nullptr, nullptr, &EndSignal::OnEnd, &end, nullptr) != 0) {
    std::printf("  cannot play %s: %s", setup.media.c_str(), engine->GetErrorText());
  }
  std::map<std::string, ThreadTime> threadsLast;
  {
    std::unique_lock<std::mutex> guard(end.lock);
    while (end.count == 0 && !limitReached()) {
      end.ended.wait_for(guard, std::chrono::milliseconds(100));
      run.peak_rss_kb = std::max(run.peak_rss_kb, ResidentKb());
      if (end.count == 0) threadsLast = ThreadCpu();
    }
  }
  run.wall_seconds = std::chrono::duration<double>(Clock::now() - playAt).count();
  run.thread_cpu = CpuByName(threadsBefore, threadsLast);
  run.cpu_seconds = CpuSeconds() - cpuBefore;
  const double serverAfter = engine_bench::XServerCpuSeconds();
  if (serverBefore >= 0 && serverAfter >= 0) run.x_server_seconds = serverAfter - serverBefore;
  engine->Stop();
  run.ends = end.count;
  GetDomeviewPlaybackCounts(engine, &run.counts);
  DestroyDomeview(engine);
  domeview::TestHooks() = {};
  run.played = !run.taken.empty();
  return run;
}

// CPU seconds (user + system) that ffmpeg needs to decode the file.
double FfmpegDecodeCpu(const std::string& path, double maxSeconds) {
  const std::string limit = maxSeconds > 0 ? " -t " + std::to_string(maxSeconds) : "";
  const std::string command = "ffmpeg -hide_banner -nostdin -benchmark -i '" + path + "'" + limit + " -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  double user = -1, system = 0, real = 0;
  while (std::fgets(line, sizeof(line), pipe)) {
    std::sscanf(line, "bench: utime=%lfs stime=%lfs rtime=%lfs", &user, &system, &real);
  }
  pclose(pipe);
  return user < 0 ? -1 : user + system;
}

double MeanOffset(const std::vector<Taken>& taken, Clock::time_point from, Clock::time_point to) {
  double sum = 0;
  int n = 0;
  for (const Taken& t : taken) {
    if (t.at >= from && t.at < to) sum += double(t.offset_ms), ++n;
  }
  return n ? sum / n : 0;
}

// Clock minus picture over the first and over the last second of pictures.
void Offsets(const Run& run, double* first, double* last) {
  const auto begin = run.taken.front().at, end = run.taken.back().at;
  *first = MeanOffset(run.taken, begin, begin + std::chrono::seconds(1));
  *last = MeanOffset(run.taken, end - std::chrono::seconds(1), end + std::chrono::milliseconds(1));
}

double MediaSeconds(const std::string& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(input, nullptr);
  const double seconds = input->duration / double(AV_TIME_BASE);
  avformat_close_input(&input);
  return seconds;
}

// Draw mode 0 in a small window: what playing costs beside decoding.
bool ReportCpu(const std::string& label, const Setup& setup, double fps) {
  const Run run = PlayOnce(setup);
  if (!run.played) return std::printf("%s: no picture shown\n", label.c_str()), false;
  const double media = setup.max_seconds > 0 ? std::min(setup.max_seconds, MediaSeconds(setup.media))
                                             : MediaSeconds(setup.media);
  const double ffmpeg = FfmpegDecodeCpu(setup.media, setup.max_seconds);
  double startOffset = 0, endOffset = 0;
  Offsets(run, &startOffset, &endOffset);
  int64_t worst = 0;
  for (const Taken& t : run.taken) worst = std::max(worst, std::abs(t.offset_ms));
  std::printf("%s (%s, %.1f s played)\n", label.c_str(), platform::FileNameOf(setup.media).c_str(), media);
  std::printf("  pictures presented      %lld, dropped %lld, end reported %d time(s), played in %.2f s\n",
              static_cast<long long>(run.counts.presented), static_cast<long long>(run.counts.dropped), run.ends,
              run.wall_seconds);
  std::printf("  CPU per playback second %.3f s (engine %.2f s in all)\n", run.cpu_seconds / media, run.cpu_seconds);
  if (ffmpeg > 0) {
    std::printf("  ffmpeg decode-only      %.3f s per second (%.2f s); engine / ffmpeg = %.2f\n", ffmpeg / media, ffmpeg,
                run.cpu_seconds / ffmpeg);
  }
  std::printf("  clock - picture         first second %.1f ms, last second %.1f ms, worst %lld ms\n", startOffset,
              endOffset, static_cast<long long>(worst));
  std::printf("  drift over the playback %.1f ms (one frame is %.1f ms)\n", endOffset - startOffset, 1000.0 / fps);
  std::printf("  CPU by thread          ");
  for (const auto& [name, cpu] : run.thread_cpu) {
    if (cpu >= 0.05) std::printf(" %s %.2f s", name.c_str(), cpu);
  }
  std::printf("\n  Play to first picture   %.0f ms\n", run.first_picture_ms);
  std::printf("  resident memory, peak   %.0f MB\n\n", run.peak_rss_kb / 1024.0);
  return true;
}

// CPU spent drawing (the render thread and llvmpipe's raster threads) per
// presented picture. It too varies with other load on the machine:
// compare runs made side by side.
double DrawCpuPerPictureMs(const Run& run) {
  double seconds = 0;
  for (const auto& [name, cpu] : run.thread_cpu)
    if (name == "render" || name.rfind("llvmpipe", 0) == 0) seconds += cpu;
  return run.counts.presented > 0 ? 1000.0 * seconds / run.counts.presented : 0.0;
}

// CPU of a run with its X server's share when that is known.
double WithServer(double cpu, double server) { return cpu + std::max(server, 0.0); }

// The machine's load over the last minute: figures taken under load are
// worse, and the peer runs beside ours so that both meet the same load.
double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// What the peer shows for a row: the plain picture for draw mode 0.
engine_bench::PeerView PeerViewFor(int mode, bool four) {
  if (mode == 0) return engine_bench::PeerView::kPlain;
  return four ? engine_bench::PeerView::kFourViews : engine_bench::PeerView::kOneView;
}

// One line per draw mode and arrangement: does playback keep real time, and
// what does it cost against the peer showing the same, run just before it?
bool ReportModes(const std::string& label, Setup setup, const std::vector<int>& modes, bool withPeer) {
  const double media = MediaSeconds(setup.media);
  const bool havePeer = withPeer && engine_bench::PeerInstalled();
  std::printf("%s (%s, %.1f s), window %d x %d\n", label.c_str(), platform::FileNameOf(setup.media).c_str(), media,
              setup.width, setup.height);
  std::printf("  %-13s %7s %9s %7s %7s %7s %12s %12s %5s", "view", "wall s", "presented", "dropped", "CPU s", "X s",
              "sound-pic ms", "draw CPU/pic", "load");
  if (havePeer) std::printf(" | %-6s %7s %7s %7s %7s %8s", "mpv", "wall s", "dropped", "CPU s", "X s", "CPU/mpv");
  std::printf("\n");
  const std::string scratch = platform::ProgramFolder() + "engine_bench_media/";
  bool all = true;
  for (bool four : {false, true}) {
    for (int mode : modes) {
      setup.mode = mode;
      setup.four_views = four;
      engine_bench::PeerRun peer;
      if (havePeer) {
        peer = engine_bench::RunPeer(setup.media, PeerViewFor(mode, four), setup.width, setup.height,
                                     setup.max_seconds, scratch);
      }
      const double load = LoadAverage();
      const Run run = PlayOnce(setup);
      if (!run.played) {
        std::printf("  mode %d %-6s no picture shown\n", mode, four ? "four" : "one");
        all = false;
        continue;
      }
      double first = 0, last = 0;
      Offsets(run, &first, &last);
      std::printf("  mode %d %-6s %7.2f %9lld %7lld %7.2f %7.2f %12.1f %9.1f ms %5.1f", mode, four ? "four" : "one",
                  run.wall_seconds, static_cast<long long>(run.counts.presented),
                  static_cast<long long>(run.counts.dropped), run.cpu_seconds, run.x_server_seconds, last,
                  DrawCpuPerPictureMs(run), load);
      if (havePeer && peer.ran) {
        std::printf(" | %-6s %7.2f %7lld %7.2f %7.2f %8.2f", mode == 0 ? "plain" : four ? "four" : "one",
                    peer.wall_seconds, peer.dropped, peer.cpu_seconds, peer.x_server_seconds,
                    WithServer(run.cpu_seconds, run.x_server_seconds) /
                        WithServer(peer.cpu_seconds, peer.x_server_seconds));
      } else if (havePeer) {
        std::printf(" | %s", peer.failure.c_str());
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  if (havePeer) {
    std::printf("  mpv: v360 views (plain: the picture as it is), run just before each row; CPU/mpv: CPU of the\n"
                "  process and of the X server, ours over mpv's\n");
  }
  std::printf("\n");
  return all;
}

std::string MakeLongRecording(const std::string& name, int width, int fps, int seconds, bool audio = true) {
  const std::string folder = platform::ProgramFolder() + "engine_bench_media/";
  std::filesystem::create_directories(folder);
  samplegen::RecordingSpec spec;
  spec.path = folder + name;
  spec.width = width, spec.height = width == 2880 ? 2880 : 1080;
  spec.fps = fps, spec.frames = fps * seconds;
  spec.audio = audio;
  if (!std::filesystem::exists(spec.path)) {
    std::printf("making %s ...\n", spec.path.c_str());
    std::fflush(stdout);
    std::string error;
    if (!samplegen::WriteRecording(spec, &error)) std::printf("  failed: %s\n", error.c_str());
  }
  return spec.path;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  int seconds = 10;
  bool smoke = false;
  std::vector<int> modes = {0, 1, 2, 3, 4, 5, 6};
  bool someModes = false;
  bool withPeer = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--smoke") smoke = true;
    if (arg == "--no-peer") withPeer = false;
    if (arg == "--seconds" && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    if (arg == "--modes" && i + 1 < argc) {
      modes.clear();
      std::istringstream list(argv[++i]);
      for (std::string mode; std::getline(list, mode, ',');) modes.push_back(std::atoi(mode.c_str()));
      someModes = true;
    }
  }
  // Without a display SDL falls back to a window of its own that nothing
  // shows, and the peer cannot start: the figures would mean nothing.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::printf("engine_bench: no X display: run it through scripts/run-with-display.sh\n");
    return 1;
  }
  const char* samples = std::getenv("KESTRA_SAMPLES_DIR");
  const std::string folder = std::string(samples ? samples : KESTRA_SAMPLES_DIR) + "/";
  const std::string lens1080 = folder + "lens_1920x1080.inf", lens2880 = folder + "lens_2880x2880.inf";
  if (!std::filesystem::exists(lens1080) || !std::filesystem::exists(lens2880)) {
    std::printf("engine_bench: the samples are missing in %s (ctest -R generate_samples makes them)\n", folder.c_str());
    return 1;
  }
  bool ok = true;
  if (smoke) {
    Setup setup{folder + "front_1080p30_short.mp4", lens1080, 320, 180, 0, false, 1.0};
    ok &= ReportCpu("smoke: 1920 x 1080, 30 pictures a second", setup, 30);
    setup.max_seconds = 0.8;
    ok &= ReportModes("smoke: one draw mode", setup, {2}, withPeer);
    return ok ? 0 : 1;
  }
  const std::string long2880 = MakeLongRecording("front_2880p30_" + std::to_string(seconds) + "s.mp4", 2880, 30, seconds);
  const std::string silent2880 =
      MakeLongRecording("front_2880p30_" + std::to_string(seconds) + "s_silent.mp4", 2880, 30, seconds, false);
  ok &= ReportCpu("2880 x 2880, 30 pictures a second", {long2880, lens2880}, 30);
  if (!someModes) {
    ok &= ReportCpu("1920 x 1080, 60 pictures a second", {folder + "front_1080p60_sbtl.mp4", lens1080}, 60);
    ok &= ReportCpu("1920 x 1080, 30 pictures a second", {folder + "front_1080p30.mp4", lens1080}, 30);
  }
  ok &= ReportModes("Every draw mode, 2880 x 2880 with sound", {long2880, lens2880, 1280, 720}, modes, withPeer);
  ok &= ReportModes("Every draw mode, 2880 x 2880 without sound", {silent2880, lens2880, 1280, 720}, modes,
                    withPeer);
  if (!someModes) {
    ok &= ReportModes("Every draw mode, 1920 x 1080 at 60 pictures a second",
                      {folder + "front_1080p60_sbtl.mp4", lens1080, 1280, 720}, modes, withPeer);
  }
  return ok ? 0 : 1;
}
