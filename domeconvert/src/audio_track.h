#pragma once
// The sound of a conversion: the source's audio stream copied into the MP4
// when the container holds its codec, otherwise decoded and converted to
// AAC. Packets outside the range asked for are dropped and the rest shifted
// by the range's start, the same shift the pictures get, so that sound and
// picture stay in step.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

#include "avhandles/av_handles.h"
#include "output_file.h"

namespace domeconvert {

class AudioTrack {
 public:
  AudioTrack();
  ~AudioTrack();

  bool Open(AVStream* source, OutputFile& output, std::string* error);
  // Range in microseconds of the source's own timeline; end <= start: open-ended.
  void SetRange(int64_t origin_us, int64_t end_us);
  // A packet of the source stream (taken over and reset).
  bool Put(AVPacket* packet, std::string* error);
  // Writes what the converter still holds.
  bool Finish(std::string* error);
  bool copies() const { return copy_; }

 private:
  bool OpenConverter(std::string* error);
  bool FollowsInTime(const AVPacket* packet);
  bool Decode(AVPacket* packet, std::string* error);
  bool Resample(const AVFrame* frame, std::string* error);
  bool Encode(bool flush, std::string* error);
  bool Drain(std::string* error);

  AVStream* source_ = nullptr;
  AVStream* stream_ = nullptr;
  OutputFile* output_ = nullptr;
  bool copy_ = true;
  int64_t origin_ = 0, end_ = 0;  // source time base; end_ <= origin_: open-ended
  av::CodecContext decoder_, encoder_;
  struct ResamplerDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
  };
  struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
  };
  std::unique_ptr<SwrContext, ResamplerDeleter> resampler_;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
  av::Frame frame_, chunk_;
  av::Packet packet_;
  int64_t next_pts_ = AV_NOPTS_VALUE;  // encoder time base (1 / sample rate)
  int64_t last_copied_dts_ = AV_NOPTS_VALUE;  // source time base
};

}  // namespace domeconvert
