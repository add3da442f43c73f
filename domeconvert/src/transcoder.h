#pragma once
// One conversion from start to end: decode the source (FFmpeg, threaded),
// remap each picture through the source map (split across threads), encode
// H.264 with libx264 and write an MP4 with faststart, the sound beside it.

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "avhandles/av_handles.h"
#include "caption.h"
#include "clip_gps.h"
#include "plane_remap.h"
#include "source_map.h"

namespace domeconvert {

struct TranscodeSettings {
  std::string source_path, output_path;
  ProjectionSetup projection;  // picture size filled in by Open
  int bit_rate_kbps = 10240;
  std::string preset = "veryfast";
  int threads = 0;  // 0: one per processor
  bool caption = false;  // burn in each second's date, time, speed and place
  CaptionStyle caption_style;
};

// What a running conversion shows, written by its thread, read by anyone.
struct TranscodeProgress {
  std::atomic<int64_t> done_us{0};   // output time reached
  std::atomic<int64_t> range_us{0};  // output time asked for
  std::atomic<int> frames{0};        // pictures written
  std::atomic<int> decoded{0};       // pictures decoded, also those before the range's start
};

class Transcoder {
 public:
  Transcoder();
  ~Transcoder();

  // Opens the source, checks the output path and projects the views.
  bool Open(const TranscodeSettings& settings, std::string* error);
  int64_t duration_us() const { return duration_us_; }

  // Converts [start_us, end_us) of the source (end_us <= start_us: to its
  // end), checking `stop` before every picture. The output appears only
  // when complete; a stop or a failure leaves none. The source's GPS of
  // the span goes with it: a 'gps ' index inside (when the source has one)
  // and a GPX file beside it. False with `error` set on failure, and with
  // `error` empty when stopped.
  bool Run(int64_t start_us, int64_t end_us, const std::atomic<bool>& stop, TranscodeProgress* progress,
           std::string* error);

 private:
  struct Session;
  bool OpenVideoDecoder(std::string* error);
  bool StartSession(Session& s, int64_t start_us, int64_t end_us, TranscodeProgress* progress, std::string* error);
  bool ConvertPictures(Session& s, const std::atomic<bool>& stop, TranscodeProgress* progress, std::string* error);
  bool ConvertPicture(Session& s, TranscodeProgress& progress, std::string* error);
  bool CommitWithGps(Session& s, int64_t start_us, int64_t length_us, std::string* error);
  void MendTime(Session& s, AVPacket* packet) const;
  void PrepareTaps(Session& s, const AVFrame* picture);
  void PaintCaption(Session& s, int64_t pts, AVFrame* out) const;

  TranscodeSettings settings_;
  av::Input input_;
  av::CodecContext decoder_;
  int video_index_ = -1, audio_index_ = -1;
  int64_t duration_us_ = 0;
  int runs_ = 0;  // Run calls so far
  SourceMap map_;
  SourceGps gps_;
};

// Threads to use when told 0: one per processor.
int DefaultThreads();

}  // namespace domeconvert
