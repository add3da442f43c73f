/*
 * Finds, ends and starts processes of a program by scanning /proc, and holds a lock file per
 * folder. FindProcessesOf compares each process's /proc/<pid>/exe link with the resolved program
 * path. TerminateAndWait sends SIGTERM, then SIGKILL, reading the process state from
 * /proc/<pid>/stat every 50 ms. ProgramInFolder applies these to one plain file name in a folder.
 * FolderLock holds an exclusive flock on an open descriptor for as long as the object lives, and
 * writes its owner's process id into the file.
 */
#include "process_control.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "platform/trace.h"

extern char** environ;

namespace renovo {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr std::string_view kDeletedSuffix = " (deleted)";

// Only /proc entries whose names are all digits are processes; ".", "self" and every other entry
// are skipped, and an empty name is rejected.
bool IsProcessId(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; ++c) {
    if (!isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// Path of the process's executable; empty when it cannot be read (other
// users' processes, kernel threads, zombies).
std::string ExecutableOf(const std::string& pid) {
  char target[PATH_MAX];
  // readlink does not end the text with a zero, so the returned length sizes the string; a result
  // of 0 or -1 counts as unreadable.
  const ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof(target) - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<size_t>(length));
  // A program whose file was replaced while it ran still counts by its path.
  if (path.ends_with(kDeletedSuffix)) path.resize(path.size() - kDeletedSuffix.size());
  return path;
}

// The absolute path with links resolved, as /proc shows executables; for a
// file that is gone, its folder's resolved path and its name.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails for a missing file, so the folder is resolved instead and the name appended.
  // This matches how /proc shows a replaced executable once " (deleted)" is removed.
  if (realpath(path.c_str(), resolved)) return resolved;
  const std::string folder = platform::FolderOf(path);
  if (!folder.empty() && realpath(folder.c_str(), resolved)) return platform::JoinPath(resolved, platform::FileNameOf(path));
  return path;
}

// The state letter of /proc/<pid>/stat: the field after the parenthesised
// command name, which itself may hold blanks and parentheses.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // rfind finds the last ')', which ends the command name even when that name itself holds ')'.
  // The state letter is two characters further, after a blank. An unreadable file gives 0.
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool WaitUntilEnded(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Returns true as soon as the process is not running, so a process that has already ended costs
  // no wait.
  while (ProcessRunning(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace

std::vector<pid_t> FindProcessesOf(const std::string& programPath) {
  std::vector<pid_t> found;
  // An empty path, which ProgramInFolder holds when no program was set, finds nothing.
  if (programPath.empty()) return found;
  const std::string wanted = ResolvedPath(programPath);
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    if (!IsProcessId(entry->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(atol(entry->d_name));
    // The updater itself is left out, so it never signals its own process.
    if (pid != self && ExecutableOf(entry->d_name) == wanted) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

bool ProcessRunning(pid_t pid) {
  const char state = ProcessState(pid);
  // A zombie (Z) or dead (X, x) process has ended even though its /proc entry remains; 0 means the
  // entry could not be read.
  return state != 0 && state != 'Z' && state != 'X' && state != 'x';
}

bool TerminateAndWait(pid_t pid, std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
  if (pid <= 0) return false;
  // When SIGTERM cannot be sent, for example because the process is gone or permission is lacking,
  // this returns false without waiting.
  if (kill(pid, SIGTERM) != 0) {
    platform::DebugTrace("cannot end process %d: errno %d", static_cast<int>(pid), errno);
    return false;
  }
  if (WaitUntilEnded(pid, grace)) return true;
  // The result of SIGKILL is not checked; the wait that follows decides the outcome.
  kill(pid, SIGKILL);
  if (WaitUntilEnded(pid, limit)) return true;
  platform::DebugTrace("process %d did not end", static_cast<int>(pid));
  return false;
}

bool StartProgram(const std::string& path) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn takes the path as given, without a PATH search, and the child inherits this
  // process's environment.
  const int result = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) platform::DebugTrace("cannot start %s: error %d", path.c_str(), result);
  return result == 0;
}

bool ProgramInFolder::SetProgram(const std::string& folder, const std::string& fileName) {
  // Rejects an empty name, ".", ".." and any name holding '/', so JoinPath cannot reach outside
  // the folder. On rejection path_ is cleared, and Close and Start then do nothing.
  const bool plain = !fileName.empty() && fileName != "." && fileName != ".." && fileName.find('/') == std::string::npos;
  path_ = plain ? platform::JoinPath(folder, fileName) : std::string();
  if (!plain) platform::DebugTrace("\"%s\" is not a file of the program folder: it is never closed or started",
                                   fileName.c_str());
  return plain;
}

bool ProgramInFolder::Close(std::string* why) {
  bool ended = true;
  // Every process is tried even after one fails, and *why keeps the last failure.
  for (const pid_t pid : FindProcessesOf(path_)) {
    if (!TerminateAndWait(pid)) {
      ended = false;
      *why = platform::FileNameOf(path_) + " (process " + std::to_string(pid) + ") would not end";
    }
  }
  return ended;
}

void ProgramInFolder::Start() {
  if (!path_.empty()) StartProgram(path_);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);
}

bool FolderLock::Acquire(const std::string& path, std::string* holder, std::string* why) {
  holder->clear();
  // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the lock descriptor
  // out of programs started by posix_spawn.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    *why = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a held lock fail at once instead of blocking.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    // Reads up to 31 bytes of the holder's id from offset 0 and trims trailing non-digits such as
    // the newline. "?" stands in for an unreadable id, so on this path holder is never empty, and
    // the caller can tell a busy lock from a failure to open.
    const ssize_t got = pread(fd_, text, sizeof(text) - 1, 0);
    if (got > 0) holder->assign(text, static_cast<size_t>(got));
    while (!holder->empty() && !isdigit(static_cast<unsigned char>(holder->back()))) holder->pop_back();
    if (holder->empty()) *holder = "?";
    close(fd_);
    fd_ = -1;
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  // The file is emptied before writing, so a shorter id leaves none of an older id's digits
  // behind. A failure here is only traced, because the lock is already held.
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    platform::DebugTrace("cannot note the process id in %s", path.c_str());
  }
  return true;
}

}  // namespace renovo
