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
    std::lock_guard<std::mutex> lock(vs.state_lock);
    vs.quit_request = vs.pause_request = 0;
    vs.input_ended = vs.video_drained = 0;
  }
  std::lock_guard<std::mutex> lock(vs.view.render_lock);
  vs.view.viewports.reset_angle_limits();
}

}  // namespace domeview
