#include "viewer.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "png_file.h"

namespace domeview_play {
namespace {

constexpr const char* kEngineWindowTitle = "Lumora VR Player";
constexpr int kWindowWaitMs = 5000;  // for the engine's window to appear after Play
constexpr int kKeyPollMs = 50;
constexpr int kSeekStepSeconds = 5;
constexpr int kVolume = 64;  // of 128
constexpr int kPictureWaitMs = 10000;  // longest wait for the first picture, after --after

using Clock = std::chrono::steady_clock;

// "domeview-play-<hash>.inf": one cache file per recording, the hash over
// its absolute path, size and modification time, so that a recording that
// was replaced gets a new calibration too.
std::string CalibrationCacheName(const std::string& recording) {
  std::string key = recording;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(recording, error);
  if (!error) key = absolute.lexically_normal().string();
  struct stat info {};
  if (::stat(recording.c_str(), &info) == 0) {
    key += "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
  }
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ull;
  char name[64];
  std::snprintf(name, sizeof(name), "domeview-play-%016llx.inf", static_cast<unsigned long long>(hash));
  return name;
}

// What the viewer itself says goes to standard error: the engine writes its
// own diagnostics (calibration dumps, mesh builds) on standard output.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("domeview-play: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

}  // namespace

Viewer::Viewer(PlayOptions options) : options_(std::move(options)) {}

Viewer::~Viewer() {
  done_ = true;
  if (signal_watcher_.joinable()) signal_watcher_.join();
  if (!engine_) return;
  engine_->Stop();
  DestroyDomeview(engine_);
}

namespace {

// Set by the handler, read by the watcher thread: a lock-free atomic is
// safe in a handler, and it is what makes the value reach another thread.
std::atomic<int> g_terminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnTerminationSignal(int signal) {
  const int savedErrno = errno;  // the interrupted code may be about to read it
  g_terminationSignal.store(signal, std::memory_order_relaxed);
  errno = savedErrno;
}

}  // namespace

bool Viewer::Terminated() const { return g_terminationSignal != 0; }

// The handler only notes the signal; this thread acts on it, since the
// engine's Stop cannot be called from a signal handler.
void Viewer::WatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  signal_watcher_ = std::thread([this] {
    while (!done_ && !Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(kKeyPollMs));
    if (!done_ && engine_) {
      Say("signal %d: stopping", g_terminationSignal.load());
      engine_->Stop();
    }
  });
}

void Viewer::OnEnd(void* self) { static_cast<Viewer*>(self)->ended_ = true; }

void Viewer::OnFail(void* self, int code) { static_cast<Viewer*>(self)->fail_code_ = code; }

int Viewer::Fail(const std::string& what) {
  std::fprintf(stderr, "domeview-play: %s\n", what.c_str());
  return 1;
}

int Viewer::Run() {
  std::string error;
  // The recording first: a missing file is the likelier mistake, and it is
  // named as such whether or not there is a display.
  if (!RecordingExists(&error)) return Fail(error);
  if (!window_.Connect(&error)) return Fail(error);
  engine_ = CreateDomeview();
  if (!engine_) return Fail("cannot create the playback engine");
  WatchTerminationSignals();
  engine_->SetVolume(kVolume);
  if (!PrepareCalibration() || !Start()) return Terminated() ? 0 : 1;
  const int code = options_.screenshot.empty() ? Interact() : TakeScreenshot();
  StopAndCount();
  Say("played %lld pictures, dropped %lld", static_cast<long long>(played_), static_cast<long long>(dropped_));
  return code;
}

// Network addresses ("rtsp://...") are left to the engine to open.
bool Viewer::RecordingExists(std::string* error) const {
  const std::string& path = options_.recording;
  if (path.find("://") != std::string::npos) return true;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  *error = path + ": " + std::strerror(errno);
  return false;
}

// Stops playback and adds what it showed and dropped to the totals.
void Viewer::StopAndCount() {
  engine_->Stop();
  ISS_PlaybackCounts counts{};
  if (GetDomeviewPlaybackCounts(engine_, &counts) == 0) played_ += counts.presented, dropped_ += counts.dropped;
}

// The given file, or one the engine prepares for the recording in the
// user's cache folder, as the player does for its default calibration.
// Each recording has its own file, so that two viewers started together
// never unwarp one recording with the other's lens; it is prepared under a
// name of this process's own and then renamed into place, so that a viewer
// never reads a file another one is still writing.
bool Viewer::PrepareCalibration() {
  if (!options_.calibration.empty()) {
    calibration_ = options_.calibration;
    return true;
  }
  calibration_ = platform::UserCacheFolder() + CalibrationCacheName(options_.recording);
  const std::string preparing = calibration_ + "." + std::to_string(getpid()) + ".part";
  if (engine_->PrepareCalibration(options_.recording.c_str(), preparing.c_str()) != 0) {
    std::remove(preparing.c_str());
    Fail("cannot prepare a lens calibration for " + options_.recording + ": " + engine_->GetErrorText());
    return false;
  }
  if (std::rename(preparing.c_str(), calibration_.c_str()) != 0) {
    std::remove(preparing.c_str());
    return Fail("cannot write " + calibration_ + ": " + std::strerror(errno)), false;
  }
  Say("calibration prepared in %s", calibration_.c_str());
  return true;
}

bool Viewer::Start() {
  params_.media_path = options_.recording.c_str();
  params_.calibration_path = calibration_.c_str();
  params_.logo_path = options_.logo.c_str();
  params_.need_logo = options_.logo.empty() ? 0 : 1;
  params_.logo_fov = options_.logo_fov;
  params_.mounting = options_.mounting;
  ended_ = false;
  if (engine_->Init(&params_) != 0) {
    return Fail(std::string("cannot open the recording: ") + engine_->GetErrorText()), false;
  }
  engine_->SetWindowRect(0, 0, options_.width, options_.height);
  Arrange();
  if (engine_->Play(nullptr, nullptr, &OnEnd, this, &OnFail) != 0) {
    return Fail(std::string("cannot play the recording: ") + engine_->GetErrorText()), false;
  }
  paused_ = false;
  std::string error;
  if (!window_.Attach(kEngineWindowTitle, kWindowWaitMs, &error)) return Fail(error), false;
  // The user tells viewers apart by what they play.
  window_.SetTitle(platform::FileNameOf(options_.recording));
  return true;
}

// Viewports, draw modes and view angles; before Play they take effect as
// the engine's window opens.
void Viewer::Arrange() {
  const std::vector<ViewportPlan> plan = PlanViewports(options_, options_.width, options_.height);
  for (int vp = 0; vp < 4; ++vp) {
    if (vp >= static_cast<int>(plan.size())) {
      engine_->DisableViewport(vp);
      continue;
    }
    const ViewportPlan& p = plan[vp];
    engine_->SetViewport(p.x, p.y, p.width, p.height, vp);
    engine_->SetDrawMode(p.mode, vp);
    engine_->SetViewAngles(p.angles[0], p.angles[1], p.angles[2], vp);
  }
}

int Viewer::Interact() {
  Say("playing %s; keys: space, Left, Right, 0..6, q", options_.recording.c_str());
  for (;;) {
    if (Terminated()) return 0;
    if (const int code = fail_code_.load()) {
      return Fail("playback failed (code " + std::to_string(code) + "): " + engine_->GetErrorText());
    }
    if (ended_) {
      if (!options_.loop || Terminated()) return 0;
      StopAndCount();
      if (!Start()) return 1;
    }
    const Key key = window_.NextKey(kKeyPollMs);
    if (key.kind == Key::kQuit) return 0;
    HandleKey(key);
  }
}

void Viewer::HandleKey(const Key& key) {
  switch (key.kind) {
    case Key::kSpace:
      paused_ ? engine_->Resume() : engine_->Pause();
      paused_ = !paused_;
      Say("%s", paused_ ? "paused" : "playing");
      break;
    case Key::kLeft:
    case Key::kRight:
      if (paused_) {
        engine_->StepFrame(key.kind == Key::kRight);
      } else {
        SeekBy(key.kind == Key::kRight ? kSeekStepSeconds : -kSeekStepSeconds);
      }
      break;
    case Key::kDigit: {
      if (key.digit > 6) break;
      const std::vector<ViewportPlan> plan = PlanViewports(options_, window_.width(), window_.height());
      const int vp = ViewportAt(plan, window_.height(), key.x, key.y);
      if (engine_->SetDrawMode(key.digit, vp) == 0) Say("viewport %d: draw mode %d", vp, key.digit);
      break;
    }
    default:
      break;
  }
}

// Positions are whole seconds; the engine refuses a target at or past the end.
void Viewer::SeekBy(int seconds) {
  const ISS_TimeTriple d = engine_->GetDuration();
  const int64_t durationMs = (int64_t{d.minutes} * 60 + d.seconds) * 1000 + d.milliseconds;
  const int64_t nowMs = (engine_->GetPlayPosition() - 1) * 1000;
  const int64_t target = std::clamp<int64_t>(nowMs + int64_t{seconds} * 1000, 0, std::max<int64_t>(durationMs - 1, 0));
  if (engine_->Seek(static_cast<int>(target / 60000), static_cast<int>(target / 1000 % 60),
                    static_cast<int>(target % 1000)) == 0) {
    Say("at %lld s", static_cast<long long>(target / 1000));
  }
}

int Viewer::TakeScreenshot() {
  const auto due = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(options_.after_seconds * 1000));
  const auto giveUp = due + std::chrono::milliseconds(kPictureWaitMs);
  // After the wait, and not before a picture is on the screen: a slow start
  // (a large recording, a loaded machine) would otherwise save a black window.
  for (;;) {
    if (Terminated()) return Fail("stopped by a signal before the screenshot was due");
    if (fail_code_) return Fail(std::string("playback failed: ") + engine_->GetErrorText());
    if (ended_) return Fail("the recording ended before the screenshot was due");
    ISS_PlaybackCounts counts{};
    const bool shown = GetDomeviewPlaybackCounts(engine_, &counts) == 0 && counts.presented > 0;
    if (Clock::now() >= due && shown) break;
    if (Clock::now() >= giveUp) return Fail("no picture was shown; no screenshot saved");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int width = 0, height = 0;
  const std::vector<uint8_t> rgb = window_.Grab(&width, &height);
  if (rgb.empty()) return Fail("cannot read the engine's window");
  std::string error;
  if (!WritePng(options_.screenshot, rgb, width, height, &error)) return Fail(error);
  Say("screenshot %dx%d saved in %s", width, height, options_.screenshot.c_str());
  return 0;
}

}  // namespace domeview_play
