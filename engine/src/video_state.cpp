/*
 * Returns a video_state to its starting values for a new media: no streams, zeroed times, cleared
 * playback flags and default angle limits.
 */
#include "video_state.h"

#include <algorithm>


namespace domeview {

void ResetVideoState(video_state& vs) {
  vs.duration = {};
  vs.play_time = {};
  vs.play_position = 0;
  vs.audio_stream_index = -1;
  vs.video_stream_index = -1;
  vs.frame_rate = 0;
  {
    auto flags = vs.flags.Lock();
    // The running flags and end_notified are left as they are; only these four are cleared.
    flags->quit = flags->pause = false;
    flags->input_ended = flags->video_drained = false;
  }
  vs.view.Lock()->viewports.reset_angle_limits();
}

}  // namespace domeview
