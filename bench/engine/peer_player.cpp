/*
 * Runs mpv as the engine's benchmark peer and measures it. RunPeer writes a Lua script to the
 * scratch folder, builds the command line through Arguments and VideoFilter, then spawns the
 * player with standard output discarded and standard error logged. It waits with wait4 to collect
 * the player's CPU time, and samples the X server's CPU before and after. XServerCpuSeconds finds
 * the server by matching its listening socket's inode from /proc/net/unix against every process's
 * fd links, and caches the pid. The dropped count comes back from the "peer-dropped" line the
 * script writes on shutdown.
 */
#include "peer_player.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawnp so the player inherits this process's environment, DISPLAY included.
extern char** environ;

namespace engine_bench {
namespace {

constexpr const char* kPeer = "mpv";

// Reports what the player dropped when it ends: the properties are gone
// by then, so their last values are kept as they change.
constexpr const char* kDropScript = R"(local last = {}
for _, name in ipairs({"frame-drop-count", "decoder-frame-drop-count"}) do
  mp.observe_property(name, "number", function(_, value) if value then last[name] = value end end)
end
mp.register_event("shutdown", function()
  io.stderr:write(string.format("peer-dropped %d\n", (last["frame-drop-count"] or 0) + (last["decoder-frame-drop-count"] or 0)))
end)
)";

// The flat view the engine's perspective mode shows by default.
std::string FlatView(int width, int height, int yaw, int pitch) {
  std::ostringstream v;
  // For example, FlatView(640, 360, 0, 0) ends in "w=640:h=360:yaw=0:pitch=0".
  v << "v360=input=fisheye:ih_fov=200:iv_fov=200:output=flat:h_fov=100:v_fov=60:w=" << width << ":h=" << height
    << ":yaw=" << yaw << ":pitch=" << pitch;
  return v.str();
}

std::string VideoFilter(PeerView view, int width, int height) {
  if (view == PeerView::kOneView) return "--vf=" + FlatView(width, height, 0, 0);
  // The engine benchmark's four views: pitch 25, four yaws.
  const int yaws[4] = {-160, -45, 90, -90};
  // Each copy is unwarped at half the width and half the height, so a 1280 x 720 window gets four
  // 640 x 360 tiles.
  std::string graph = "split=4[v0][v1][v2][v3]";
  for (int i = 0; i < 4; ++i) {
    graph += ";[v" + std::to_string(i) + "]" + FlatView(width / 2, height / 2, yaws[i], 25) + "[q" +
             std::to_string(i) + "]";
  }
  // q0 goes at the top left, q1 to its right (w0_0), q2 below it (0_h0) and q3 diagonal, which
  // tiles back to the full window size.
  graph += ";[q0][q1][q2][q3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0";
  return "--vf=lavfi=[" + graph + "]";
}

// The peer's command line, without a shell.
std::vector<std::string> Arguments(const std::string& media, PeerView view, int width, int height,
                                   double maxSeconds, const std::string& script) {
  // The sound goes nowhere, as the engine's goes to SDL's dummy driver.
  std::vector<std::string> args = {kPeer, "--no-config", "--really-quiet", "--no-terminal", "--vo=gpu",
                                   "--gpu-context=x11egl", "--gpu-sw=yes", "--ao=null", "--script=" + script};
  args.push_back("--geometry=" + std::to_string(width) + "x" + std::to_string(height) + "+0+0");
  if (view != PeerView::kPlain) args.push_back(VideoFilter(view, width, height));
  // std::to_string of a double prints six decimals, so 5 becomes "5.000000". A zero or negative
  // value plays to the end.
  if (maxSeconds > 0) args.push_back("--length=" + std::to_string(maxSeconds));
  args.push_back(media);
  return args;
}

// The listening socket's inode of the local X server named by $DISPLAY.
std::string XServerSocketInode() {
  const char* display = std::getenv("DISPLAY");
  // Only local displays of the form ":N" are handled. A host-prefixed or unset DISPLAY gives "",
  // so the server's CPU later reads as -1.
  if (!display || display[0] != ':') return "";
  std::string number = display + 1;
  // ":1.0" becomes "1", giving the path /tmp/.X11-unix/X1.
  number = number.substr(0, number.find('.'));
  const std::string path = "/tmp/.X11-unix/X" + number;
  std::ifstream unix("/proc/net/unix");
  std::string line;
  std::getline(unix, line);  // the header
  while (std::getline(unix, line)) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, name;
    fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> name;
    // A leading "@" marks an abstract-namespace socket, so the server is found whichever of the
    // two names it listens on.
    if (state == "01" && (name == path || name == "@" + path)) return inode;
  }
  return "";
}

// The process holding that socket: the X server.
int XServerPid() {
  // -2 means not looked up yet and -1 means not found. Both outcomes are cached, so the /proc scan
  // runs at most once per process.
  static int pid = -2;
  if (pid != -2) return pid;
  pid = -1;
  const std::string inode = XServerSocketInode();
  if (inode.empty()) return pid;
  const std::string wanted = "socket:[" + inode + "]";
  DIR* proc = opendir("/proc");
  // The scan stops at the first process holding the socket.
  for (dirent* entry; proc && pid < 0 && (entry = readdir(proc));) {
    // Non-numeric entries such as "self" give 0 and are skipped.
    const int candidate = std::atoi(entry->d_name);
    if (candidate <= 0) continue;
    const std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
    DIR* dir = opendir(fds.c_str());
    for (dirent* fd; dir && (fd = readdir(dir));) {
      char target[128] = {};
      const std::string link = fds + "/" + fd->d_name;
      // readlink does not add a terminating NUL, so only n bytes are compared. Links of processes
      // this user may not read fail here.
      const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
      if (n > 0 && wanted == std::string(target, static_cast<size_t>(n))) {
        pid = candidate;
        break;
      }
    }
    if (dir) closedir(dir);
  }
  if (proc) closedir(proc);
  return pid;
}

}  // namespace

bool PeerInstalled() {
  const char* path = std::getenv("PATH");
  // PATH is split at each ':'. When PATH is unset, only /usr/bin is searched.
  std::istringstream folders(path ? path : "/usr/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/" + kPeer).c_str(), X_OK) == 0) return true;
  }
  return false;
}

double XServerCpuSeconds() {
  const int pid = XServerPid();
  if (pid <= 0) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  return StatCpuSeconds(line);
}

// The name may hold spaces and parentheses: the fields start after the
// last closing one.
double StatCpuSeconds(const std::string& statLine, std::string* name) {
  const size_t open = statLine.find('('), close = statLine.rfind(')');
  // close + 2 skips ") " and lands on field 3, the state. A line too short to reach it returns -1.
  if (open == std::string::npos || close == std::string::npos || close + 2 > statLine.size()) return -1;
  if (name) *name = statLine.substr(open + 1, close - open - 1);
  std::istringstream rest(statLine.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // Fields 14 (utime) and 15 (stime) are in clock ticks. For example, 250 + 50 ticks at 100 ticks
  // a second gives 3.0 s. A short line leaves both at 0.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

PeerRun RunPeer(const std::string& media, PeerView view, int width, int height, double maxSeconds,
                const std::string& scratch) {
  PeerRun run;
  const std::string script = scratch + "peer_dropped.lua";
  const std::string log = scratch + "peer_dropped.log";
  // The comma expression stores the failure text and then returns the run.
  if (!(std::ofstream(script) << kDropScript)) return run.failure = "cannot write " + script, run;
  std::vector<std::string> args = Arguments(media, view, width, height, maxSeconds, script);
  std::vector<char*> argv;
  // argv points into the strings in args, so args must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Standard error goes to the log so that the script's report can be read after the player exits.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const double serverBefore = XServerCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, kPeer, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run.failure = std::string("cannot start ") + kPeer, run;
  int status = 0;
  rusage usage{};
  // wait4 returns the rusage of this child alone.
  if (wait4(pid, &status, 0, &usage) != pid) return run.failure = "lost the player", run;
  run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double serverAfter = XServerCpuSeconds();
  if (serverBefore >= 0 && serverAfter >= 0) run.x_server_seconds = serverAfter - serverBefore;
  // For example, 1 s + 600000 µs of user time and 0 s + 500000 µs of system time sum to 1 + 1.1 =
  // 2.1 s.
  run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream messages(log);
  for (std::string line; std::getline(messages, line);) {
    // 13 is the length of "peer-dropped ". The last such line wins, and dropped stays -1 if there
    // is none.
    if (line.rfind("peer-dropped ", 0) == 0) run.dropped = std::atoll(line.c_str() + 13);
  }
  // Times and the dropped count are still filled in on a failing exit; only ran stays false.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return run.failure = std::string(kPeer) + " failed (see " + log + ")", run;
  }
  run.ran = true;
  return run;
}

}  // namespace engine_bench
