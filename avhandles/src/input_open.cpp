/*
 * Checks a path before anything opens it, then opens it with libavformat under an InputWatch whose
 * interrupt callback ends a call once a network address has sent nothing for the silence limit, or
 * once the stop check says stop. OpenWatchedInput fixes the order: CheckOpenable refuses anything
 * but a regular file or a network address, the new context gets the watch's callback, socket
 * timeouts go into the options, and the deadline restarts before the open and again before stream
 * information is read. Each failure becomes a negative code and a reason saying whether the watch
 * stopped, timed out or the library failed.
 */
#include "avhandles/input_open.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace av {
namespace {

using Clock = std::chrono::steady_clock;

// Socket timeout of RTSP inputs, microseconds; the watch's limit is the longer.
constexpr const char* kRtspSocketTimeoutUs = "5000000";

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Names what stat found, for the refusal text; mode bits that match none of these tests fall to
// "something else".
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "something else";
}

bool IsRtsp(const char* path) { return av_strstart(path, "rtsp:", nullptr) || av_strstart(path, "rtsps:", nullptr); }

}  // namespace

bool IsNetworkAddress(std::string_view path) {
  const size_t scheme = path.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return false;
  for (char c : path.substr(0, scheme)) {
    const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.';
    if (!schemeChar) return false;
  }
  return path.substr(0, scheme) != "file";
}

int CheckOpenable(const char* path, std::string* why) {
  // The null or empty test must come first, since IsNetworkAddress would build a string_view from
  // the pointer.
  if (!path || !*path) return *why = "no media path given", AVERROR(EINVAL);
  // Network addresses pass without a look because stat cannot judge them.
  if (IsNetworkAddress(path)) return 0;
  struct stat info {};
  if (::stat(path, &info) != 0) {
    // errno is copied at once, before building the reason string can change it.
    const int error = errno;
    return *why = std::string(path) + ": " + std::strerror(error), AVERROR(error);
  }
  if (S_ISREG(info.st_mode)) return 0;
  // stat succeeded here, so a pipe, device, socket or folder gets EINVAL rather than a stat code.
  return *why = std::string(path) + " is not a regular file but " + KindOf(info.st_mode), AVERROR(EINVAL);
}

// Every refusing branch of CheckOpenable writes a reason, so an empty result means the path may be
// opened.
std::string WhyNotOpenable(const char* path) {
  std::string why;
  CheckOpenable(path, &why);
  return why;
}

void InputWatch::Restart() {
  // Clearing both flags makes TimedOut and Stopped describe only the next interrupted call; a
  // deadline of 0 means Restart has not run yet and no limit applies.
  timed_out_ = stopped_ = false;
  deadline_ = (Clock::now() + kNetworkSilenceLimit).time_since_epoch().count();
}

// Returning 1 makes the library abandon its current call. The stop check is asked first, so a stop
// is reported as a stop even past the deadline.
int InputWatch::Interrupt(void* self) {
  auto* watch = static_cast<InputWatch*>(self);
  if (watch->stop_ && watch->stop_()) return watch->stopped_ = true, 1;
  const int64_t deadline = watch->deadline_.load();
  if (watch->network_ && deadline != 0 && Clock::now().time_since_epoch().count() > deadline) {
    return watch->timed_out_ = true, 1;
  }
  return 0;
}

void SetNetworkTimeouts(AVDictionary** options, const char* path) {
  if (!IsNetworkAddress(path)) return;
  // The silence limit in microseconds: 10 s gives "10000000", applied to every network address.
  const std::string limitUs = std::to_string(std::chrono::microseconds(kNetworkSilenceLimit).count());
  av_dict_set(options, "rw_timeout", limitUs.c_str(), 0);
  if (!IsRtsp(path)) return;
  // "stimeout" in older libraries, "timeout" in newer ones, which ignore
  // "stimeout". Other protocols read "timeout" otherwise (RTMP as a time
  // to listen for a connection), so it is set for RTSP only.
  av_dict_set(options, "stimeout", kRtspSocketTimeoutUs, 0);
  // The "stimeout" option is searched in the RTSP demuxer's private class as a fake object;
  // "timeout" is added only when it is absent. Without that format or class, only "stimeout" is
  // set.
  const AVInputFormat* rtsp = av_find_input_format("rtsp");
  if (!rtsp || !rtsp->priv_class) return;
  void* rtspClass = const_cast<AVClass**>(&rtsp->priv_class);
  if (!av_opt_find(rtspClass, "stimeout", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
    av_dict_set(options, "timeout", kRtspSocketTimeoutUs, 0);
  }
}

int OpenWatchedInput(const char* path, InputWatch& watch, Input* input, std::string* why, bool readStreamInfo,
                     AVDictionary** options) {
  AVDictionary* own = nullptr;
  // A caller without options gets a local dictionary for the timeouts; either one is freed on
  // every path, by fail or after a successful open.
  AVDictionary** opts = options ? options : &own;
  const auto fail = [&](int code, const std::string& reason) {
    av_dict_free(opts);
    if (why) *why = reason;
    return code;
  };
  // The refusal already names the path, so it is passed on as it is.
  if (std::string refused; const int code = CheckOpenable(path, &refused)) return fail(code, refused);
  AVFormatContext* context = avformat_alloc_context();
  if (!context) return fail(AVERROR(ENOMEM), "out of memory");
  watch.WatchInput(path);
  context->interrupt_callback = watch.Callback();
  SetNetworkTimeouts(opts, path);
  // The deadline starts just before the open, after the setup steps.
  watch.Restart();
  // avformat_open_input frees the context itself when it fails.
  const auto gaveUp = [&](int code) {
    if (watch.Stopped()) return fail(AVERROR_EXIT, std::string(path) + ": stopped while opening");
    if (watch.TimedOut()) {
      return fail(AVERROR(ETIMEDOUT), std::string(path) + ": no data for " +
                                          std::to_string(kNetworkSilenceLimit.count()) + " s");
    }
    return fail(code, std::string(path) + ": " + ErrorText(code));
  };
  if (const int code = avformat_open_input(&context, path, nullptr, opts); code < 0) return gaveUp(code);
  av_dict_free(opts);
  // *input is assigned only after every step succeeds, so a failure leaves the caller's Input as
  // it was.
  Input opened(context);
  if (readStreamInfo) {
    // Reading stream information gets a full silence limit of its own, not what the open left
    // over.
    watch.Restart();
    if (const int code = avformat_find_stream_info(context, nullptr); code < 0) return gaveUp(code);
  }
  *input = std::move(opened);
  return 0;
}

}  // namespace av
