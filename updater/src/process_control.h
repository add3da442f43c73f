#pragma once
// The running programs the updater closes and starts, found through /proc.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "update_session.h"

namespace renovo {

// Every running process, other than this one, whose executable is the file
// `programPath` (compared as absolute paths with links resolved; a program
// whose file was replaced while it ran still counts). A program of the same
// name elsewhere is never among them. Processes whose executable cannot be
// read (other users', kernel threads) are skipped.
std::vector<pid_t> FindProcessesOf(const std::string& programPath);

// True while the process exists and has not ended (a zombie has ended).
bool ProcessRunning(pid_t pid);

// Asks the process to end (SIGTERM) and kills it (SIGKILL) when it is still
// running after `grace`, polling /proc until it has ended. False when it
// could not be signalled or did not end within `limit` after the kill.
bool TerminateAndWait(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5),
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// Starts the program without arguments in a session of its own, so that it
// outlives the updater. False when it could not be started.
bool StartProgram(const std::string& path);

// The program of the program folder the updater closes and starts: only a
// plain file name counts, so nothing outside the folder is ever ended or
// started.
class ProgramInFolder final : public ProgramControl {
 public:
  // False (and no program) when `fileName` is not a plain file name.
  bool SetProgram(const std::string& folder, const std::string& fileName);
  bool Close(std::string* why) override;
  void Start() override;

 private:
  std::string path_;  // empty: no program to close or start
};

// One updater per program folder: an advisory lock on a file in it, held
// as long as this object lives (and released by the system when the
// process ends, however it ends).
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  // False when another process holds it (`holder`: its process id as it
  // wrote it) or the file cannot be made (`holder` empty, `why` set).
  bool Acquire(const std::string& path, std::string* holder, std::string* why);

 private:
  int fd_ = -1;
};

}  // namespace renovo
