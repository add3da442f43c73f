// The converter object behind CreateDomeconvert: checks the parameter
// record, runs one Transcoder on a thread of its own and reports on it.

#include "domeconvert/domeconvert.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "domeconvert/domeconvert_options.h"
#include "playback/view_layout.h"
#include "caption.h"
#include "transcoder.h"

namespace domeconvert {
namespace {

// Returned by every entry point that fails; its text is then kept for GetErrorText.
constexpr int kFailed = 1;
constexpr int kDefaultBitRate = 10240;  // kbit/s
constexpr int kMaxOutputSize = 8192;    // pixels, either way

// E.g. 1 min 2 s 500 ms gives 62500 ms and 62500000 µs; a negative total becomes 0.
int64_t ToMicroseconds(const ConvertTime& t) {
  const int64_t ms = (int64_t(t.minutes) * 60 + t.seconds) * 1000 + t.milliseconds;
  return std::max<int64_t>(0, ms) * 1000;
}

// Bounded copy of a host text: the record's texts have fixed sizes.
std::string HostText(const char* text, size_t capacity) { return text ? std::string(text, strnlen(text, capacity)) : ""; }

// Rejects a count outside 1..kConvertMaxViewports. The angles are stored as pitch, yaw, roll, and
// each view is appended only after it passes its checks.
bool ReadViews(const ConvertParams& p, ProjectionSetup* setup, std::string* error) {
  if (p.viewport_count < 1 || p.viewport_count > kConvertMaxViewports)
    return *error = "the number of viewports must be 1 to 4, not " + std::to_string(p.viewport_count), false;
  for (int i = 0; i < p.viewport_count; ++i) {
    ViewSetup view;
    view.draw_mode = p.draw_mode[i];
    view.angles[0] = p.pitch[i];
    view.angles[1] = p.yaw[i];
    view.angles[2] = p.roll[i];
    // A NaN or infinite zoom from the host becomes 0.
    view.zoom = std::isfinite(p.zoom[i]) ? p.zoom[i] : 0.0f;
    view.x = p.x[i];
    view.y = p.y[i];
    view.width = p.width[i];
    view.height = p.height[i];
    if (view.width <= 0 || view.height <= 0)
      return *error = "viewport " + std::to_string(i) + " has no size", false;
    // Far beyond any picture the rectangle only means an arithmetic overflow.
    if (std::abs(view.x) > kMaxOutputSize || std::abs(view.y) > kMaxOutputSize || view.width > 2 * kMaxOutputSize ||
        view.height > 2 * kMaxOutputSize)
      return *error = "viewport " + std::to_string(i) + " lies far outside the picture", false;
    setup->views.push_back(view);
  }
  return true;
}

// Texts are copied up to their fixed capacities. The source is checked first, then the output
// size, and the views last.
bool ReadSettings(const ConvertParams& p, const DomeconvertOptions& options, TranscodeSettings* settings,
                  std::string* error) {
  settings->source_path = HostText(p.source_path, kConvertPathChars);
  settings->projection.calibration_path = HostText(p.calibration_path, kConvertPathChars);
  settings->output_path = HostText(p.output_path, kConvertOutputPathChars);
  if (settings->source_path.empty()) return *error = "no source file given", false;
  // H.264 4:2:0 needs even sizes.
  if (p.output_width < 2 || p.output_height < 2 || p.output_width % 2 || p.output_height % 2 ||
      p.output_width > kMaxOutputSize || p.output_height > kMaxOutputSize)
    return *error = "the output size " + std::to_string(p.output_width) + "x" + std::to_string(p.output_height) +
                    " is not an even size up to 8192x8192",
           false;
  // The player's face turns the mesh as it does in the player's engine, so
  // the file shows what the preview showed.
  settings->projection.mounting = playback::EngineMounting(p.face);
  settings->projection.output_width = p.output_width;
  settings->projection.output_height = p.output_height;
  // Zero or a negative rate selects 10240 kbit/s.
  settings->bit_rate_kbps = p.bit_rate > 0 ? p.bit_rate : kDefaultBitRate;
  settings->preset = options.preset ? options.preset : "veryfast";
  // A negative thread count becomes 0.
  settings->threads = std::max(0, options.threads);
  settings->caption = options.caption != 0;
  // Only 1 selects miles per hour; any other value gives km/h.
  settings->caption_style.unit = options.speed_unit == 1 ? gps::SpeedUnit::kMph : gps::SpeedUnit::kKmh;
  if (options.hemispheres && !ParseHemispheres(options.hemispheres, &settings->caption_style.hemispheres))
    return *error = "the hemisphere names must be four, separated by commas", false;
  return ReadViews(p, &settings->projection, error);
}

// The host-facing converter. Each entry point that can throw runs inside Guard, so an exception
// becomes kFailed and error text. One worker thread at a time runs the Transcoder, and it writes
// busy_ and failed_, hence the atomics.
class Domeconvert final : public ISS_Domeconvert {
 public:
  ~Domeconvert() override { Stop(); }

  // Refused while running. The old transcoder is dropped before the new one opens, so a failed
  // Prepare leaves nothing prepared.
  int Prepare(ConvertParams* params) override {
    return Guard([&] {
      if (running()) return Fail("a conversion is running");
      transcoder_.reset();
      failed_ = false;
      TranscodeSettings settings;
      std::string error;
      if (!params) return Fail("no parameters given");
      if (!ReadSettings(*params, options_, &settings, &error)) return Fail(error);
      auto transcoder = std::make_unique<Transcoder>();
      if (!transcoder->Open(settings, &error)) return Fail(error);
      transcoder_ = std::move(transcoder);
      SetError("");
      return 0;
    });
  }

  // Needs a successful Prepare and no run in progress. Stop here only joins a finished earlier
  // thread; stop_ is cleared afterwards. An end of 0 means the end of the source.
  int Convert(ConvertTime start, ConvertTime end) override {
    return Guard([&] {
      if (!transcoder_) return Fail("nothing prepared to convert");
      if (running()) return Fail("a conversion is running");
      Stop();  // the thread of an earlier run
      const int64_t start_us = ToMicroseconds(start), end_us = ToMicroseconds(end);
      // Checked only when the source's length is known.
      if (transcoder_->duration_us() > 0 && start_us >= transcoder_->duration_us())
        return Fail("the start lies beyond the end of the source");
      if (end_us > 0 && end_us <= start_us) return Fail("the end lies before the start");
      progress_ = std::make_unique<TranscodeProgress>();
      stop_ = false;
      failed_ = false;
      // Set before the thread starts, so IsBusy reports 1 as soon as Convert returns.
      busy_ = true;
      started_ = std::chrono::steady_clock::now();
      thread_ = std::thread([this, start_us, end_us] { Work(start_us, end_us); });
      return 0;
    });
  }

  // Waits for any run to end and drops the transcoder, so the next Convert needs a new Prepare.
  // Returns kFailed if the last run failed.
  int Finish() override {
    return Guard([&] {
      Stop();
      transcoder_.reset();
      return failed_ ? kFailed : 0;
    });
  }

  int GetProgress(ConvertProgress* out) override {
    return Guard([&] {
      if (!out) return Fail("no progress record given");
      *out = {};
      if (!progress_) return 0;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      const double done = double(progress_->done_us), range = double(progress_->range_us);
      out->frames_done = progress_->frames;
      // Frames per wall second since Convert started the run.
      out->frames_per_second = seconds > 0 ? static_cast<int32_t>(progress_->frames / seconds) : 0;
      out->percent = range > 0 ? static_cast<float>(std::clamp(100.0 * done / range, 0.0, 100.0)) : 0.0f;
      // Remaining time at the rate measured so far (output time per second).
      if (done > 0 && seconds > 0 && range > done) {
        // Output microseconds left over output microseconds per wall second.
        const int remaining = static_cast<int>(std::ceil((range - done) / (done / seconds)));
        out->remaining_minutes = remaining / 60;
        out->remaining_seconds = remaining % 60;
      }
      return 0;
    });
  }

  int GetLength(ConvertTime* length) override {
    return Guard([&] {
      if (!length) return Fail("no time record given");
      if (!transcoder_) return Fail("nothing prepared to convert");
      const int64_t ms = transcoder_->duration_us() / 1000;
      *length = {static_cast<int32_t>(ms / 60000), static_cast<int32_t>(ms / 1000 % 60),
                 static_cast<int32_t>(ms % 1000)};
      return 0;
    });
  }

  // Reads the atomic directly; it is not guarded because nothing in it can throw.
  int IsBusy() override { return busy_ ? 1 : 0; }

  const char* GetErrorText() override {
    std::lock_guard<std::mutex> lock(error_lock_);
    // The copy stays unchanged until the next call, even if the worker sets a new error meanwhile,
    // so the returned pointer stays valid until then.
    returned_error_ = error_;
    return returned_error_.c_str();
  }

  int SetOptions(const DomeconvertOptions* options) {
    return Guard([&] {
      if (running()) return Fail("a conversion is running");
      options_ = options ? *options : DomeconvertOptions{};
      // The host's strings are copied into members and the pointers aimed at the copies, so the
      // host's buffers need not outlive the call.
      if (options_.preset) preset_ = options_.preset, options_.preset = preset_.c_str();
      if (options_.hemispheres) hemispheres_ = options_.hemispheres, options_.hemispheres = hemispheres_.c_str();
      return 0;
    });
  }

 private:
  bool running() const { return busy_; }

  // Runs on the worker thread; exceptions from Run become error text here rather than ending the
  // process.
  void Work(int64_t start_us, int64_t end_us) {
    std::string error;
    bool ok = false;
    try {
      ok = transcoder_->Run(start_us, end_us, stop_, progress_.get(), &error);
    } catch (const std::exception& e) {
      error = std::string("the conversion failed: ") + e.what();
    } catch (...) {
      error = "the conversion failed";
    }
    // A stop asked for is no failure; anything else that ends early is.
    if (!ok && !(stop_ && error.empty())) {
      failed_ = true;
      SetError(error.empty() ? "the conversion ended early" : error);
    }
    // Cleared last, after failed_ and the text are set, so a host that sees IsBusy return 0 also
    // sees the result.
    busy_ = false;
  }

  // Stops a running conversion and waits for its thread.
  void Stop() {
    // Run watches stop_; the flag stays set after the join until Convert clears it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  template <typename Operation>
  int Guard(Operation operation) {
    try {
      return operation();
    } catch (const std::exception& e) {
      return Fail(std::string("internal failure: ") + e.what());
    } catch (...) {
      return Fail("internal failure");
    }
  }

  // Lets lambdas report a failure and return its code in one statement.
  int Fail(const std::string& text) {
    SetError(text);
    return kFailed;
  }

  void SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(error_lock_);
    error_ = text;
  }

  DomeconvertOptions options_{};
  std::string preset_, hemispheres_;
  std::unique_ptr<Transcoder> transcoder_;
  std::unique_ptr<TranscodeProgress> progress_;
  std::thread thread_;
  std::atomic<bool> stop_{false}, busy_{false}, failed_{false};
  std::chrono::steady_clock::time_point started_;
  std::mutex error_lock_;
  std::string error_;           // -- guarded by error_lock_
  std::string returned_error_;  // host thread: what GetErrorText handed out last
};

}  // namespace
}  // namespace domeconvert

extern "C" {

__attribute__((visibility("default"))) ISS_Domeconvert* CreateDomeconvert() {
  try {
    // The nothrow form gives nullptr when memory runs out; the catch covers a throwing
    // constructor.
    return new (std::nothrow) domeconvert::Domeconvert();
  } catch (...) {
    return nullptr;
  }
}

// Deleting nullptr does nothing; the result is 0 whatever happens.
__attribute__((visibility("default"))) int DestroyDomeconvert(ISS_Domeconvert* converter) {
  try {
    delete converter;
  } catch (...) {
  }
  return 0;
}

__attribute__((visibility("default"))) int DomeconvertSetOptions(ISS_Domeconvert* converter,
                                                                  const DomeconvertOptions* options) {
  // A missing converter gives 1, the same code as kFailed.
  if (!converter) return 1;
  return static_cast<domeconvert::Domeconvert*>(converter)->SetOptions(options);
}

}
