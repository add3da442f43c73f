#pragma once
// A named pipe that nothing writes to, for tests of code that must refuse
// it rather than open it: opening a pipe for reading waits for a writer.
// Should something wait all the same, a writer comes after `release`, so
// that the test ends, and the pipe tells that it had to.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class WaitingPipe {
 public:
  WaitingPipe(std::string path, std::chrono::milliseconds release) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    releaser_ = std::thread([this, release] {
      const auto until = std::chrono::steady_clock::now() + release;
      while (!done_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);  // fails unless a reader waits
      if (fd >= 0) released_ = true, ::close(fd);
    });
  }
  ~WaitingPipe() {
    StopWatching();
    ::unlink(path_.c_str());
  }
  WaitingPipe(const WaitingPipe&) = delete;
  WaitingPipe& operator=(const WaitingPipe&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }
  // True when something had opened the pipe and waited for its writer.
  bool SomethingWaited() {
    StopWatching();
    return released_;
  }

 private:
  void StopWatching() {
    done_ = true;
    if (releaser_.joinable()) releaser_.join();
  }

  std::string path_;
  bool made_ = false;
  std::atomic<bool> done_{false}, released_{false};
  std::thread releaser_;
};

}  // namespace testsupport
