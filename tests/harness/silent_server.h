#pragma once
// A loopback TCP server that accepts connections and then stays silent, or
// answers an HTTP request with the first bytes of a file only and then
// stays silent: a network source that hangs. Header-only, for the tests
// and benchmarks of bounded waits.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SilentServer {
 public:
  using Clock = std::chrono::steady_clock;

  // With `file` empty every connection gets nothing at all; otherwise an
  // HTTP request is answered with a 200 header giving the whole file's
  // length and its first `bytes` bytes.
  explicit SilentServer(std::string file = {}, size_t bytes = 0) : file_(std::move(file)), bytes_(bytes) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : connections_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  std::string Url(const std::string& scheme, const std::string& name) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  int accepted() const { return accepted_.load(); }
  // When the first connection was accepted; the epoch before that.
  Clock::time_point first_accept() const {
    std::lock_guard lock(guard_);
    return firstAccept_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      {
        std::lock_guard lock(guard_);
        if (accepted_ == 0) firstAccept_ = Clock::now();
      }
      ++accepted_;
      connections_.push_back(connection);  // kept open, never answered further
      if (!file_.empty()) AnswerPartly(connection);
    }
  }
  void AnswerPartly(int connection) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (stop_ || poll(&readable, 1, 1000) <= 0) return;
      const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::ifstream in(file_, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), {});
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, bytes_);
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  std::string file_;
  size_t bytes_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex guard_;
  Clock::time_point firstAccept_{};
  std::vector<int> connections_;  // server thread only, then the destructor
  std::thread thread_;
};

}  // namespace testsupport
