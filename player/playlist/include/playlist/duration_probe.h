#pragma once
// Durations of listed recordings, read on a worker thread of its own so
// that a slow disk or a damaged file never holds up the window. Each path
// is read at most once per run; its answer is kept.
//
// Threads: Request and Known are called on the owner's thread; the
// `ready` callback runs on the worker after an answer is stored and must
// only post to the owner.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace playlist {

constexpr int64_t kDurationUnknown = -1;

// Seconds of the recording at `path` from its container, without decoding;
// kDurationUnknown when it cannot be opened or states no duration. Only
// regular files and network addresses are opened; a network source that
// stays silent for 10 s, or a `stop` that says so, ends the read.
int64_t ReadMediaDurationSeconds(const std::string& path, const std::function<bool()>& stop = {});

// "m:ss" below an hour, "h:mm:ss" from an hour on.
std::u16string DurationText(int64_t seconds);

class DurationProbe {
 public:
  using Reader = std::function<int64_t(const std::string& path)>;
  // Reads with ReadMediaDurationSeconds.
  explicit DurationProbe(std::function<void()> ready);
  DurationProbe(std::function<void()> ready, Reader reader);
  ~DurationProbe();  // abandons the queue and ends the read under way
  DurationProbe(const DurationProbe&) = delete;
  DurationProbe& operator=(const DurationProbe&) = delete;

  // Queues `path` unless it was read or is queued already.
  void Request(const std::u16string& path);
  // The stored answer; kDurationUnknown also while it is not read yet.
  int64_t Known(const std::u16string& path) const;
  // The paths whose duration became known since the last call, each time
  // after `ready` was called.
  std::vector<std::u16string> TakeAnswered();

 private:
  void Work();

  std::function<void()> m_ready;
  Reader m_reader;
  mutable std::mutex m_guard;  // everything below
  std::condition_variable m_wake;
  std::deque<std::u16string> m_queue;
  std::unordered_map<std::u16string, int64_t> m_known;  // queued paths too, as unknown
  std::vector<std::u16string> m_answered;               // known since TakeAnswered
  bool m_quit = false;
  std::atomic<bool> m_quitting{false};  // read without the lock by the read under way
  std::thread m_worker;
};

}  // namespace playlist
