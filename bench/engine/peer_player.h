#pragma once
// A general-purpose player (mpv) as the engine's peer in the benchmark: it
// plays the same recording into the same X server, with the same software
// GL, the fisheye unwarped on the CPU by FFmpeg's v360 filter (one view, or
// four joined by xstack), and its CPU is measured as the engine's is.

#include <string>

namespace engine_bench {

enum class PeerView {
  kPlain,      // the recording as it is, scaled into the window
  kOneView,    // one flat 100 x 60 degree view filling the window
  kFourViews,  // four such views looking four ways, each a quarter of the window
};

struct PeerRun {
  bool ran = false;
  std::string failure;      // why it did not run
  double cpu_seconds = 0;   // the player's process, user + system
  double x_server_seconds = -1;  // the X server meanwhile; -1 when it could not be found
  double wall_seconds = 0;
  long long dropped = -1;   // pictures it dropped (at output or before decoding); -1 unknown
};

// Whether the peer player can be run at all.
bool PeerInstalled();

// Plays `media` in a width x height window at (0, 0) to its end, or for
// `maxSeconds` when above 0. `scratch` is a folder for the player's
// helper script.
PeerRun RunPeer(const std::string& media, PeerView view, int width, int height, double maxSeconds,
                const std::string& scratch);

// CPU seconds (user + system) the X server of $DISPLAY has used so far;
// -1 when it cannot be found (another user's server, a remote display).
double XServerCpuSeconds();

// CPU seconds (user + system) of a process's or thread's /proc "stat"
// line, and its name between the parentheses; -1 for a line it cannot read.
double StatCpuSeconds(const std::string& statLine, std::string* name = nullptr);

}  // namespace engine_bench
