#pragma once
// Ends the process when a step of a long run (a soak's cycle or file
// change) takes longer than its limit: a hang cannot be reported from
// inside it. Header-only, for the soaks of the benchmarks.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

namespace testsupport {

class HangWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // `report` says what hung (the step's number is given) before the
  // process ends with status 2; it runs on the watchdog's own thread.
  HangWatchdog(Clock::duration limit, std::function<void(int step)> report)
      : limit_(limit), report_(std::move(report)), thread_([this] { Watch(); }) {}
  ~HangWatchdog() {
    done_ = true;
    thread_.join();
  }
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  // Step `number` begins now.
  void Step(int number) {
    step_ = number;
    started_ = Clock::now().time_since_epoch().count();
  }

 private:
  void Watch() {
    while (!done_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const Clock::rep started = started_.load();
      if (started != 0 && Clock::now() - Clock::time_point(Clock::duration(started)) > limit_) {
        report_(step_.load());
        std::fflush(stdout);
        _exit(2);
      }
    }
  }

  const Clock::duration limit_;
  const std::function<void(int)> report_;
  std::atomic<bool> done_{false};
  std::atomic<int> step_{0};
  std::atomic<Clock::rep> started_{0};
  std::thread thread_;
};

}  // namespace testsupport
