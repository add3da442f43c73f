#include "services/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace services {

int StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (::access(program.c_str(), X_OK) != 0) return errno;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int code = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // The program runs on its own; a waiting thread only reaps it when it ends.
  if (code == 0) std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return code;
}

std::string QuotedParameters(const std::string& media, const std::string& calibration) {
  return "\"" + media + "\" \"" + calibration + "\"";
}

}  // namespace services
