#pragma once
// Opening a media input so that no wait on the outside world is without
// bound: only regular files and network addresses are opened (a named
// pipe or a device would block the open, or every read, for good), and a
// network source that sends nothing for 10 s is given up, as is any input
// whose user asks to stop. Shared by everything that opens recordings.

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "avhandles/av_handles.h"

namespace av {

// How long a network source may send nothing before it is given up.
constexpr std::chrono::seconds kNetworkSilenceLimit{10};

// "scheme://..." other than "file:".
bool IsNetworkAddress(std::string_view path);

// 0 when `path` names a regular file or a network address; otherwise a
// negative code (the failed look's, or AVERROR(EINVAL) for a pipe, a
// device or a folder) and why in *why ("... is not a regular file but a
// named pipe", "...: No such file or directory"). Opens nothing.
int CheckOpenable(const char* path, std::string* why);
// The same reason alone; empty when the path may be opened.
std::string WhyNotOpenable(const char* path);

// The wait limit and the stop check of one input, for the media library's
// interrupt callback: everything the library does with the input (the
// open, reading its stream information, each read, a seek) asks it
// whether to give up. It must outlive the input it watches.
class InputWatch {
 public:
  using StopCheck = std::function<bool()>;
  // `stop` may be empty; it is asked from whichever thread uses the input.
  explicit InputWatch(StopCheck stop = {}) : stop_(std::move(stop)) {}
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

  // The input the watch is for: the silence limit applies to network
  // addresses only (a local file that reads slowly is still reading).
  void WatchInput(std::string_view path) { network_ = IsNetworkAddress(path); }
  // The silence limit runs from now: before an open, a reading of stream
  // information, each read and each seek.
  void Restart();
  // Why the last interrupted call gave up.
  bool TimedOut() const { return timed_out_; }
  bool Stopped() const { return stopped_; }
  AVIOInterruptCB Callback() { return {&InputWatch::Interrupt, this}; }
  const StopCheck& stop_check() const { return stop_; }

 private:
  static int Interrupt(void* self);

  StopCheck stop_;
  std::atomic<int64_t> deadline_{0};  // steady clock, ns; 0 none
  std::atomic<bool> timed_out_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> network_{false};
};

// The network protocols' own socket timeouts (RTSP's "stimeout"/"timeout",
// the generic "rw_timeout") on top of the watch, for `path`.
void SetNetworkTimeouts(AVDictionary** options, const char* path);

// Opens `path` under `watch` and reads its stream information unless
// `readStreamInfo` is false. 0, or a negative code with the reason in
// `why` naming the path. `options` may be null; it is consumed.
int OpenWatchedInput(const char* path, InputWatch& watch, Input* input, std::string* why,
                     bool readStreamInfo = true, AVDictionary** options = nullptr);

}  // namespace av
