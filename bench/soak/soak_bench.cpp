// Playback soak: cycles of Init, Play, seek, pause, step forward and back,
// resume and Stop on one engine, as a user skipping through recordings
// does. Prints failures (a call answering non-zero, or playback failing),
// hangs (a cycle not done within its limit ends the run) and the resident
// memory at cycle 20 and at the last cycle, with the growth between.
//
// usage: soak_bench [--cycles N] [RECORDING...]   (default 200 cycles over
// the sample set's MP4 and TS recordings). Needs a display:
// scripts/run-with-display.sh build/bench/soak_bench

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "domeview/iss_domeview.h"
#include "hang_watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kCycleLimit = 60s;  // far beyond a cycle's second or two: only a hang takes this long
constexpr int kBaselineCycle = 20;  // caches and pools have filled by then

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Failures {
  int calls = 0;     // operations answering non-zero
  int playback = 0;  // fail callbacks
  std::string first;
  void Note(const char* what, int code, ISS_Domeview& engine) {
    ++calls;
    if (first.empty()) first = std::string(what) + " " + std::to_string(code) + ": " + engine.GetErrorText();
  }
};

std::atomic<int> g_playbackFailures{0};
void OnFail(void*, int) { ++g_playbackFailures; }
void OnEnd(void*) {}

void RunCycle(ISS_Domeview& engine, const std::string& recording, const std::string& lens, Failures& failures) {
  ISS_InitParams params{};
  params.media_path = recording.c_str();
  params.calibration_path = lens.c_str();
  params.logo_path = "";
  const auto check = [&](const char* what, int code) {
    if (code != 0) failures.Note(what, code, engine);
    return code == 0;
  };
  if (!check("Init", engine.Init(&params))) return;
  engine.SetWindowRect(0, 0, 640, 360);
  if (check("Play", engine.Play(nullptr, nullptr, &OnEnd, nullptr, &OnFail))) {
    std::this_thread::sleep_for(300ms);
    check("Seek", engine.Seek(0, 1, 500));
    std::this_thread::sleep_for(200ms);
    check("Pause", engine.Pause());
    check("StepFrame forward", engine.StepFrame(true));
    check("StepFrame back", engine.StepFrame(false));
    check("Resume", engine.Resume());
    std::this_thread::sleep_for(200ms);
  }
  check("Stop", engine.Stop());
}

std::vector<std::string> DefaultRecordings() {
  const std::string folder = KESTRA_SAMPLES_DIR;
  return {folder + "/front_1080p30.mp4", folder + "/front_1080p30.ts"};
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int cycles = 200;
  std::vector<std::string> recordings;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) cycles = std::max(1, std::atoi(argv[++i]));
    else recordings.push_back(argv[i]);
  }
  if (recordings.empty()) recordings = DefaultRecordings();
  const std::string lens = std::string(KESTRA_SAMPLES_DIR) + "/lens_1920x1080.inf";

  ISS_Domeview* engine = CreateDomeview();
  if (!engine) return std::puts("cannot create the engine"), 1;
  engine->SetVolume(0);
  Failures failures;
  long baseline = 0;
  const auto start = Clock::now();
  {
    testsupport::HangWatchdog watchdog(kCycleLimit, [](int cycle) {
      std::printf("HANG: cycle %d did not finish within %lld s\n", cycle, static_cast<long long>(kCycleLimit.count()));
    });
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      watchdog.Step(cycle);
      RunCycle(*engine, recordings[static_cast<size_t>(cycle) % recordings.size()], lens, failures);
      if (cycle == std::min(kBaselineCycle, cycles)) baseline = ResidentKiB();
    }
  }
  const long last = ResidentKiB();
  DestroyDomeview(engine);

  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("soak: %d cycles of Init/Play/Seek/Pause/Step/Resume/Stop over %zu recordings in %.1f s\n", cycles,
              recordings.size(), seconds);
  std::printf("failures: %d calls, %d playback failures%s%s\n", failures.calls, g_playbackFailures.load(),
              failures.first.empty() ? "" : "; first: ", failures.first.c_str());
  std::printf("hangs: 0 (a cycle over %lld s ends the run)\n", static_cast<long long>(kCycleLimit.count()));
  std::printf("resident memory: %ld KiB at cycle %d, %ld KiB at cycle %d, growth %.2f %%\n", baseline,
              std::min(kBaselineCycle, cycles), last, cycles,
              baseline ? 100.0 * double(last - baseline) / double(baseline) : 0.0);
  return failures.calls || g_playbackFailures ? 1 : 0;
}
