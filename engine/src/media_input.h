#pragma once
// Opening a media for playback: input, stream choice, decoders, duration,
// frame ring, scaler and audio converter; releasing it again; and the probe
// that reports a video's size without opening it for playback.

#include <functional>

#include "avhandles/av_handles.h"
#include "avhandles/input_open.h"
#include "diagnostics.h"
#include "master_clock.h"
#include "reader.h"
#include "video_decoder.h"
#include "video_state.h"

namespace domeview {

// Takes over the sound track's opened decoder; kIssOk when it can be played.
using SoundTaker = std::function<int(av::CodecContext decoder, AVStream* stream)>;

// Fills the media fields of `vs` (released beforehand), gives the input to
// `reader` and the decoding to `decoder`, and sets the clock's time base
// (the sound's, else milliseconds). The sound's decoder goes to
// `takeSound`. 0, 15 (cannot open, or not a regular file nor a network
// address), 16 (no video stream) or 21; the error text says why. A sound
// track that cannot be played is left out (0, with a note in the error
// text). On failure whatever was opened stays recorded for ReleaseMedia.
int OpenMedia(video_state& vs, Reader& reader, VideoDecoder& decoder, MasterClock& clock, const char* path, Diagnostics& errors, const SoundTaker& takeSound);

// The ring and the scaler are made for the decoder's picture: a damaged
// header can leave its format unknown or its size absurd, which the scaler
// does not survive. Checked before either is made.
bool PictureIsUsable(const AVCodecContext* video);

// 0 when the path names a regular file or a network address; otherwise 15
// with the reason in the error text. Pipes and devices would block the open.
int CheckMediaPath(const char* path, Diagnostics& errors);
// Queues, the video decoding, frames and the reader's input; safe on a
// partly opened or empty state.
void ReleaseMedia(video_state& vs, Reader& reader, VideoDecoder& decoder);

// Width and height of the first video stream (left untouched when there is
// none). Non-zero when the media cannot be opened or read, with the reason
// in *why when given.
// Gives up when `stop` says so, and a network source after 10 s of silence.
int ProbeMedia(const char* path, int* width, int* height, Diagnostics* why = nullptr,
               const av::InputWatch::StopCheck& stop = {});

// What the duration is worked out from. Durations are in their stream's
// time base; kNoTimestamp when the stream does not state one.
struct DurationInputs {
  double frame_rate = 0;
  bool has_audio = false;
  int64_t audio_duration = kNoTimestamp;
  AVRational audio_time_base = {0, 1};
  int64_t video_duration = kNoTimestamp;
  AVRational video_time_base = {0, 1};
  int64_t frame_count = 0;
  int64_t container_duration_us = kNoTimestamp;  // used when no stream states one
};
int64_t DurationMilliseconds(const DurationInputs& in);
ISS_TimeTriple TimeTripleOf(int64_t milliseconds);

// Inputs whose length is unknown or unbounded (live streams): "flv",
// "hls,applehttp" (plain "hls" in newer media libraries) and "rtsp".
bool IsLiveInputFormat(const char* formatName);

// The media library's full-range JPEG pixel formats map to their ordinary
// counterparts; others are returned unchanged.
AVPixelFormat OrdinaryPixelFormat(AVPixelFormat format);

// A decoded picture's presentation time: the decoder's own (it carries
// packet timestamps through reordering and delay), else the packet's.
int64_t PictureTimestamp(const AVFrame* picture, int64_t packetPts);

}  // namespace domeview
