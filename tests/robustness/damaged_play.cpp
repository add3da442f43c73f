// One recording through the engine as the player drives it: the lens
// calibration prepared from its first picture, then Init and Play until
// the end or a failure. The robustness test runs it as a separate process,
// so that a crash or a hang is seen as one and not taken for a result.
//
// usage: damaged_play RECORDING CALIBRATION-OUT LENS.inf
// Prints "calibration: <code> <text>", then "init: <code> <text>" and
// "play: ended" or "play: failed <code> <text>".
// Exit: 0 played to the end, 1 play failed, 2 Init failed, 3 no engine.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "domeview/iss_domeview.h"

namespace {

// A recording of the test is a few seconds long; a loaded machine may play
// it slowly, and the test's own limit is the real judge of a hang.
constexpr auto kPlayLimit = std::chrono::seconds(60);

struct Outcome {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  int failure = 0;

  static void OnEnd(void* self) {
    auto* outcome = static_cast<Outcome*>(self);
    std::lock_guard<std::mutex> guard(outcome->lock);
    outcome->ended = true;
    outcome->changed.notify_all();
  }
  static void OnFail(void* self, int code) {
    auto* outcome = static_cast<Outcome*>(self);
    std::lock_guard<std::mutex> guard(outcome->lock);
    outcome->failure = code ? code : -1;
    outcome->changed.notify_all();
  }
};

int PlayToEnd(ISS_Domeview& engine, const char* recording, const char* lens) {
  ISS_InitParams params{};
  params.media_path = recording;
  params.calibration_path = lens;
  params.logo_path = "";
  const int init = engine.Init(&params);
  std::printf("init: %d %s\n", init, init ? engine.GetErrorText() : "");
  if (init != 0) return 2;
  engine.SetWindowRect(0, 0, 320, 240);
  Outcome outcome;
  const int play = engine.Play(nullptr, nullptr, &Outcome::OnEnd, &outcome, &Outcome::OnFail);
  if (play != 0) {
    std::printf("play: failed %d %s\n", play, engine.GetErrorText());
    return 1;
  }
  std::unique_lock<std::mutex> guard(outcome.lock);
  if (!outcome.changed.wait_for(guard, kPlayLimit, [&] { return outcome.ended || outcome.failure; })) {
    std::printf("play: still playing after %lld s\n", static_cast<long long>(kPlayLimit.count()));
    return 1;
  }
  if (outcome.failure) std::printf("play: failed %d %s\n", outcome.failure, engine.GetErrorText());
  else std::printf("play: ended\n");
  return outcome.failure ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: damaged_play RECORDING CALIBRATION-OUT LENS.inf\n");
    return 64;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  ISS_Domeview* engine = CreateDomeview();
  if (!engine) return 3;
  const int calibration = engine->PrepareCalibration(argv[1], argv[2]);
  std::printf("calibration: %d %s\n", calibration, calibration ? engine->GetErrorText() : "");
  const int result = PlayToEnd(*engine, argv[1], argv[3]);
  engine->Stop();
  DestroyDomeview(engine);
  return result;
}
