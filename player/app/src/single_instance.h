#pragma once
// One player per user: the running player listens on a Unix socket in the
// user's runtime folder, and a second `kestrago FILE...` hands its files
// over that socket instead of opening a second window that would fight over
// the playlist files.
//
// The exchange: the new process sends "kestrago-open 1\n" and the paths in
// UTF-8, each ended by a NUL byte, then closes its sending side; the player
// answers "ok\n" once the files are in its window. A socket left behind by
// a player that crashed refuses connections and is replaced at the next start.

#include <functional>
#include <string>
#include <vector>

namespace player {

// $XDG_RUNTIME_DIR/kestrago/instance, or the user's cache folder when the
// session has no runtime folder. Empty when neither fits a socket address.
std::string InstanceSocketPath();

enum class Handover {
  kHanded,     // a running player took the files
  kNoPlayer,   // nobody listens: start a player
  kNoAnswer,   // a player listens but did not take the files in time
};
Handover HandToRunningPlayer(const std::string& socketPath, const std::vector<std::string>& paths);

// The running player's side, served on the GLib main loop of the UI thread.
class InstanceServer {
 public:
  using Receiver = std::function<void(std::vector<std::string> paths)>;
  InstanceServer() = default;
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;
  ~InstanceServer();

  // Listens at `socketPath`; false when another player already listens
  // there or the socket cannot be made (this player then runs on its own).
  bool Listen(const std::string& socketPath, Receiver receiver);

 private:
  void ServeOneClient();

  int m_listenFd = -1;
  unsigned m_source = 0;
  std::string m_path;
  Receiver m_receiver;
};

}  // namespace player
