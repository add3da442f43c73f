#include "single_instance.h"

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/trace.h"

namespace player {

namespace {

constexpr const char* kGreeting = "kestrago-open 1\n";
constexpr const char* kAnswer = "ok\n";
// Paths beyond this are not a file list but a fault of the sender.
constexpr size_t kMaxMessage = 1 << 20;
// The running player may be busy opening a recording on its UI thread.
constexpr int kAnswerTimeoutMs = 15000;
// A sender writes its whole list at once; one that stalls must not hold
// the player's window.
constexpr int kReadTimeoutMs = 2000;

bool AddressFor(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// A connected socket, or -1 with errno from connect().
int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!AddressFor(path, &address)) return errno = ENAMETOOLONG, -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes its side, `limit` bytes or the deadline.
bool ReadUntilClosed(int fd, int timeoutMs, size_t limit, std::string* bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(buffer, static_cast<size_t>(n));
    if (bytes->size() > limit) return false;
  }
}

std::vector<std::string> PathsOf(const std::string& message) {
  std::vector<std::string> paths;
  size_t start = std::strlen(kGreeting);
  while (start < message.size()) {
    const size_t end = message.find('\0', start);
    if (end == std::string::npos) break;  // an unfinished last path is dropped
    if (end > start) paths.push_back(message.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

}  // namespace

std::string InstanceSocketPath() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    folder = platform::JoinPath(runtime, "kestrago/");
    // The runtime folder is the user's own; ours inside it stays private too.
    if (!platform::FolderExists(folder) && mkdir(folder.c_str(), 0700) != 0) folder.clear();
  }
  if (folder.empty()) folder = platform::UserCacheFolder();
  const std::string path = folder + "instance";
  sockaddr_un address;
  return AddressFor(path, &address) ? path : std::string();
}

Handover HandToRunningPlayer(const std::string& socketPath, const std::vector<std::string>& paths) {
  const int fd = ConnectTo(socketPath);
  if (fd < 0) return Handover::kNoPlayer;
  std::string message = kGreeting;
  for (const std::string& path : paths) message += path + '\0';
  std::string answer;
  const bool answered = WriteAll(fd, message) && shutdown(fd, SHUT_WR) == 0 &&
                        ReadUntilClosed(fd, kAnswerTimeoutMs, 64, &answer) && answer == kAnswer;
  close(fd);
  return answered ? Handover::kHanded : Handover::kNoAnswer;
}

InstanceServer::~InstanceServer() {
  if (m_source) g_source_remove(m_source);
  if (m_listenFd < 0) return;
  close(m_listenFd);
  unlink(m_path.c_str());
}

bool InstanceServer::Listen(const std::string& socketPath, Receiver receiver) {
  sockaddr_un address;
  if (m_listenFd >= 0 || !AddressFor(socketPath, &address)) return false;
  // A socket that accepts belongs to a running player; one that refuses was
  // left by a player that ended without removing it.
  if (const int other = ConnectTo(socketPath); other >= 0) return close(other), false;
  if (errno == ECONNREFUSED) unlink(socketPath.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0) {
    platform::DebugTrace("cannot listen at %s: %s", socketPath.c_str(), std::strerror(errno));
    close(fd);
    return false;
  }
  m_listenFd = fd;
  m_path = socketPath;
  m_receiver = std::move(receiver);
  m_source = g_unix_fd_add(fd, G_IO_IN, [](gint, GIOCondition, gpointer self) -> gboolean {
    static_cast<InstanceServer*>(self)->ServeOneClient();
    return G_SOURCE_CONTINUE;
  }, this);
  return true;
}

void InstanceServer::ServeOneClient() {
  const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  std::string message;
  const bool whole = ReadUntilClosed(client, kReadTimeoutMs, kMaxMessage, &message);
  if (whole && message.rfind(kGreeting, 0) == 0) {
    m_receiver(PathsOf(message));
    WriteAll(client, kAnswer);
  }
  close(client);
}

}  // namespace player
