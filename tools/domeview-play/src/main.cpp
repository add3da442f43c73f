// domeview-play: plays a panoramic dash-camera recording unwarped in a
// window of its own, through the playback engine's public interface.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/program_info.h"
#include "play_options.h"
#include "viewer.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool help = false;
  std::string error;
  const auto options = domeview_play::ParseOptions(args, &help, &error);
  const bool version = !help && std::find(args.begin(), args.end(), "--version") != args.end();
  if (help) return std::fputs(domeview_play::kUsage, stdout), 0;
  if (version) return platform::PrintVersion("domeview-play");
  if (!options) return platform::CommandLineError("domeview-play", error);
  av_log_set_level(AV_LOG_ERROR);  // the media library's chatter
  domeview_play::Viewer viewer(*options);
  return viewer.Run();
}
