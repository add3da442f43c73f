#pragma once
// The running programs the updater closes and starts, found through /proc.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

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

}  // namespace renovo
