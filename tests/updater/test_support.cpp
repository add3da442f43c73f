/*
 * Implements the test helpers: a scratch folder that is made and removed with its object,
 * whole-file reads and writes, SHA-256 through GLib, sorted tree listings, child processes with
 * redirected output, polling waits, and the Python loopback server. LoopbackServer::Start spawns
 * the server with its stdout going to the port file and polls that file until a full line appears,
 * then parses the port from it.
 */
#include "test_support.h"

#include <glib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace renovo_test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder name.
  char pattern[] = "/tmp/renovo_test_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Errors are dropped so that the destructor never throws.
  fs::remove_all(path_, ignored);  // removes links, never what they lead to
}

std::string ScratchFolder::Path(const std::string& relative) const {
  return relative.empty() ? path_ : path_ + "/" + relative;
}

void WriteFile(const std::string& path, const std::string& content, bool executable) {
  // Parent folders are created first; the file is truncated, and its mode is set after writing,
  // 0755 when executable and 0644 otherwise.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  chmod(path.c_str(), executable ? 0755 : 0644);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing file yields an empty string, because the stream fails and both iterators are at the
  // end.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void CopyFile(const std::string& from, const std::string& to) {
  // The copy is executable only if the current user may execute the source.
  WriteFile(to, ReadFile(from), IsExecutable(from));
}

std::string Sha256(const std::string& content) {
  // GLib returns a newly allocated hexadecimal string, copied here and then freed.
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(content.data()),
                                              content.size());
  std::string text(digest);
  g_free(digest);
  return text;
}

// symlink_status makes a dangling link count as existing.
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  // Stops quietly at the first error and returns what it has collected so far.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    paths.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::string& stderrPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty()) {
    // Opened in the child only, as file descriptors 1 and 2, truncating any earlier output.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (!stderrPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> args;
  // posix_spawnp needs non-const pointers; argv outlives the call, so the pointers stay valid.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : 0;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // Polls every 20 ms and returns the raw wait status; on timeout the child is left unreaped.
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is checked before the deadline, so one that already holds succeeds even with a
  // zero limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool LoopbackServer::Start(const std::string& folder, const std::string& portFile, const std::string& certificate,
                           const std::string& key) {
  // Stopping first means a second Start replaces the running server.
  Stop();
  std::vector<std::string> command = {"python3", KESTRA_SOURCE_DIR "/tests/updater/loopback_server.py", folder};
  if (!certificate.empty()) command.insert(command.end(), {certificate, key});
  pid_ = Spawn(command, portFile);
  // Fails if the spawn failed or no full line reaches the port file within 60 s.
  if (pid_ <= 0 || !WaitUntil([&] { return ReadFile(portFile).find('\n') != std::string::npos; }, 60s)) return false;
  port_ = std::stoi(ReadFile(portFile));
  return true;
}

void LoopbackServer::Stop() {
  if (pid_ <= 0) return;
  // SIGKILL, then up to 10 s to reap it; pid_ is cleared either way.
  kill(pid_, SIGKILL);
  WaitForExit(pid_, 10s);
  pid_ = 0;
}

}  // namespace renovo_test
