#include "services/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

namespace {

// The first executable file of that name in a folder of the PATH; empty
// when there is none.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(begin, end - begin);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

struct SettingsProgram {
  const char* name;
  std::vector<std::string> args;
};

}  // namespace

// The desktops' own sound panels first, then the mixers that any desktop
// may have installed.
bool OpenSoundSettings() {
  static const SettingsProgram kPrograms[] = {
      {"gnome-control-center", {"sound"}}, {"cinnamon-settings", {"sound"}}, {"systemsettings", {"kcm_pulseaudio"}},
      {"mate-volume-control", {}},         {"pavucontrol", {}},
  };
  for (const SettingsProgram& program : kPrograms) {
    const std::string found = FindOnPath(program.name);
    if (!found.empty() && StartProgram(found, program.args) == 0) return true;
  }
  return false;
}

std::string QuotedParameters(const std::string& media, const std::string& calibration) {
  return "\"" + media + "\" \"" + calibration + "\"";
}

}  // namespace services
