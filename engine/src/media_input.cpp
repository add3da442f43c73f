#include "media_input.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "avhandles/av_handles.h"
#include "avhandles/input_open.h"
#include "packet_queue.h"

namespace domeview {
namespace {

// Larger sides than this are taken for a damaged header.
constexpr int kMaxPictureSide = 16384;

// How far the search for the first picture reads: a minute of video at 30
// pictures a second. A recording damaged beyond that is refused rather
// than read to its end while the host waits in Init.
constexpr int kMaxVideoPacketsBeforePicture = 1800;


bool Known(int64_t value) { return value != kNoTimestamp; }

int64_t Milliseconds(int64_t duration, AVRational timeBase) {
  return static_cast<int64_t>(static_cast<double>(duration) * av_q2d(timeBase) * 1000.0);
}

// Opens a decoder for the stream; replaces (and frees) *slot. 0 or the
// failure: 1 no decoder, 2 the decoder does not open.
int OpenDecoder(AVStream* stream, AVCodecContext** slot, bool video) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return 1;
  avcodec_free_context(slot);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  *slot = context;
  if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) return 2;
  context->pkt_timebase = stream->time_base;
  if (video) {
    context->pix_fmt = OrdinaryPixelFormat(context->pix_fmt);
    context->thread_count = 0;  // as many as the machine has cores
  }
  return avcodec_open2(context, codec, nullptr) < 0 ? 2 : 0;
}

// Step 4 of opening: the last audio and the last video stream win. A sound
// track whose decoder cannot be opened is left out, so that the picture
// still plays: an earlier track that opened stays the sound, else the media
// plays without sound and *soundProblem says why. The sound's decoder is
// left in *soundDecoder for whoever plays it.
int ChooseStreams(video_state& vs, const AVFormatContext* input, AVCodecContext** videoDecoder,
                  av::CodecContext* soundDecoder, Diagnostics& errors, std::string* soundProblem) {
  vs.audio_stream_index = -1;
  vs.video_stream_index = -1;
  AVCodecContext* sound = nullptr;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVStream* stream = input->streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO) {
      AVCodecContext* opened = nullptr;
      const int failure = OpenDecoder(stream, &opened, false);
      if (failure == 0) {
        avcodec_free_context(&sound);
        sound = opened;
        vs.audio_stream_index = static_cast<int>(i);
        vs.audio_stream = stream;
        soundProblem->clear();
      } else {
        avcodec_free_context(&opened);
        if (!sound) *soundProblem = failure == 1 ? "codec not found for audio" : "can not open codec for audio";
      }
    } else if (type == AVMEDIA_TYPE_VIDEO) {
      vs.video_stream_index = static_cast<int>(i);
      vs.video_stream = stream;
      const AVRational rate = stream->r_frame_rate;
      vs.frame_rate = rate.den ? static_cast<float>(rate.num) / static_cast<float>(rate.den) : 0.0f;
      const int failure = OpenDecoder(stream, videoDecoder, true);
      if (failure == 1) return avcodec_free_context(&sound), errors.Set("error: codec not found for video.\n"), kIssFailed;
      if (failure == 2) return avcodec_free_context(&sound), errors.Set("error: can not open codec for video.\n"), kIssFailed;
    }
  }
  soundDecoder->reset(sound);
  if (vs.video_stream_index < 0) return errors.Set("error: can not find a video stream.\n"), kIssNoVideoStream;
  return kIssOk;
}

void ComputeDuration(video_state& vs, const AVFormatContext* input) {
  DurationInputs in;
  in.frame_rate = vs.frame_rate;
  in.has_audio = vs.audio_stream != nullptr;
  if (vs.audio_stream) {
    in.audio_duration = vs.audio_stream->duration;
    in.audio_time_base = vs.audio_stream->time_base;
  }
  in.video_duration = vs.video_stream->duration;
  in.video_time_base = vs.video_stream->time_base;
  in.frame_count = vs.video_stream->nb_frames;
  in.container_duration_us = input->duration;
  vs.duration = TimeTripleOf(DurationMilliseconds(in));
}

// Where the first picture that decodes begins: the key packet it is
// decoded from (the packet itself when none is marked as key).
struct PictureStart {
  bool found = false;
  bool after_damage = false;  // video packets before it gave no picture
  int packets_read = 0;       // video packets read in the search
  int64_t position = -1;      // byte offset in the file
  int64_t timestamp = kNoTimestamp;  // video stream time base
};

// Reads the media from its start, on an input and a decoder of its own so
// that the playback input keeps its place, until a picture comes out.
// A decoder fed only damaged packets (a transport stream whose head is
// corrupted, say, losing the stream headers) gives nothing to show, and the
// first pictures are what playback waits for before it starts the sound.
bool FindFirstPicture(const char* path, const AVStream* video, const av::InputWatch::StopCheck& stop,
                      PictureStart* start) {
  av::InputWatch watch(stop);
  av::Input input;
  if (av::OpenWatchedInput(path, watch, &input, nullptr, false) < 0) return false;
  const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
  const av::CodecContext decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  const av::Packet packet(av_packet_alloc());
  const av::Frame picture(av_frame_alloc());
  if (!decoder || !packet || !picture || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0) {
    return false;
  }
  decoder->thread_count = 1;  // a picture comes out with its own packet, not frames later
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  const auto pictureOut = [&] { return avcodec_receive_frame(decoder.get(), picture.get()) >= 0; };
  int& videoPackets = start->packets_read;
  PictureStart candidate;
  bool found = false;
  while (!found && videoPackets < kMaxVideoPacketsBeforePicture && av_read_frame(input.get(), packet.get()) >= 0) {
    // The same file read by the same demuxer makes its streams in the same
    // order; the playback input's probe may only have added more after them.
    const AVStream* stream = input->streams[packet->stream_index];
    if (packet->stream_index != video->index || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
      av_packet_unref(packet.get());
      continue;
    }
    if (candidate.position < 0 || (packet->flags & AV_PKT_FLAG_KEY)) {
      candidate.after_damage = videoPackets > 0;
      candidate.position = packet->pos;
      candidate.timestamp = packet->pts != kNoTimestamp ? packet->pts : packet->dts;
    }
    ++videoPackets;
    const bool sent = avcodec_send_packet(decoder.get(), packet.get()) >= 0;
    av_packet_unref(packet.get());
    found = sent && pictureOut();
  }
  // A picture the decoder still holds back for reordering comes out now.
  if (!found) found = avcodec_send_packet(decoder.get(), nullptr) >= 0 && pictureOut();
  if (found) {
    start->found = true;
    start->after_damage = candidate.after_damage;
    start->position = candidate.position;
    start->timestamp = candidate.timestamp;
  }
  return true;
}

// Moves the playback input to the first picture that decodes, past a
// damaged head; a media that gives no picture at all is refused here,
// with its reason, instead of playing nothing without end. Network inputs
// are read once only and are left as they are.
int SkipDamagedHead(AVFormatContext* input, const AVStream* video, AVCodecContext* videoDecoder,
                    AVCodecContext* soundDecoder, const char* path, const av::InputWatch::StopCheck& stop,
                    Diagnostics& errors) {
  if (av::IsNetworkAddress(path)) return kIssOk;
  PictureStart start;
  if (!FindFirstPicture(path, video, stop, &start)) {
    return errors.Set("error: couldn't read the video of %s to its first picture;\n", path), kIssFailed;
  }
  if (start.packets_read == 0) return errors.Set("error: the video holds no readable picture data;\n"), kIssFailed;
  if (!start.found) {
    return errors.Set("error: no picture of the video can be decoded from its first %d video packets;\n",
                      start.packets_read),
           kIssFailed;
  }
  if (!start.after_damage) return kIssOk;
  const bool byBytes = start.position >= 0 && !(input->iformat->flags & AVFMT_NO_BYTE_SEEK);
  const int moved = byBytes ? av_seek_frame(input, -1, start.position, AVSEEK_FLAG_BYTE)
                            : av_seek_frame(input, video->index, start.timestamp, AVSEEK_FLAG_BACKWARD);
  if (moved < 0) {
    return errors.Set("error: the head of the video is damaged and its first readable picture cannot be reached;\n"),
           kIssFailed;
  }
  avcodec_flush_buffers(videoDecoder);
  if (soundDecoder) avcodec_flush_buffers(soundDecoder);
  errors.SetAndPrint("caution: the head of the video is damaged; playing from its first readable picture;\n");
  return kIssOk;
}

// The input with its stream information, given to the reader; a silent
// network source or a Stop ends the wait (15 or 21, the text naming why).
int OpenPlaybackInput(Reader& reader, const char* path, Diagnostics& errors) {
  av::InputWatch& watch = reader.Watch();
  av::Input opened;
  std::string why;
  const int code = av::OpenWatchedInput(path, watch, &opened, &why, false);
  if (code == AVERROR(ENOMEM)) return errors.Set("error: couldn't allocate formate contex;\n"), kIssFailed;
  if (code < 0) {
    return errors.Set("error: couldn't open input stream: %s (code 0x%x);\n", why.c_str(), static_cast<unsigned>(code)),
           kIssMediaNotOpened;
  }
  watch.Restart();
  const int found = avformat_find_stream_info(opened.get(), nullptr);
  *reader.Hold() = std::move(opened);  // released with the media, also after a failure here
  if (found >= 0) return kIssOk;
  if (watch.TimedOut() || watch.Stopped()) {
    if (watch.Stopped()) return errors.Set("error: couldn't find stream information: %s was stopped;\n", path), kIssFailed;
    return errors.Set("error: couldn't find stream information: %s sent nothing for %lld s;\n", path,
                      static_cast<long long>(av::kNetworkSilenceLimit.count())),
           kIssFailed;
  }
  return errors.Set("error: couldn't find stream information;\n"), kIssFailed;
}

}  // namespace

AVPixelFormat OrdinaryPixelFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: return format;
  }
}

bool IsLiveInputFormat(const char* formatName) {
  if (!formatName) return false;
  for (const char* name : {"flv", "hls,applehttp", "hls", "rtsp"}) {
    if (std::strcmp(formatName, name) == 0) return true;
  }
  return false;
}

int64_t DurationMilliseconds(const DurationInputs& in) {
  const bool audioKnown = in.has_audio && Known(in.audio_duration);
  const bool videoKnown = Known(in.video_duration);
  int64_t ms = -1;
  if (in.frame_rate > 30 && audioKnown) {
    ms = Milliseconds(in.audio_duration, in.audio_time_base);
  } else if (in.frame_count != 0 && in.frame_rate > 0) {
    const auto byCount = static_cast<int64_t>(static_cast<double>(in.frame_count) / in.frame_rate * 1000.0);
    ms = std::max(videoKnown ? Milliseconds(in.video_duration, in.video_time_base) : 0, byCount);
  } else if (audioKnown) {
    ms = Milliseconds(in.audio_duration, in.audio_time_base);
  } else if (videoKnown) {
    ms = Milliseconds(in.video_duration, in.video_time_base);
  } else if (Known(in.container_duration_us)) {
    ms = in.container_duration_us / 1000;
  }
  return std::max<int64_t>(ms, 0);
}

ISS_TimeTriple TimeTripleOf(int64_t milliseconds) {
  const int64_t seconds = milliseconds / 1000;
  return {static_cast<int32_t>(seconds / 60), static_cast<int32_t>(seconds % 60),
          static_cast<int32_t>(milliseconds - seconds * 1000)};
}

int64_t PictureTimestamp(const AVFrame* picture, int64_t packetPts) {
  if (picture->pts != kNoTimestamp) return picture->pts;
  if (picture->best_effort_timestamp != kNoTimestamp) return picture->best_effort_timestamp;
  return packetPts;
}

bool PictureIsUsable(const AVCodecContext* video) {
  return video->width > 0 && video->height > 0 && video->width <= kMaxPictureSide &&
         video->height <= kMaxPictureSide && av_image_check_size(video->width, video->height, 0, nullptr) >= 0 &&
         video->pix_fmt != AV_PIX_FMT_NONE && sws_isSupportedInput(video->pix_fmt);
}

int CheckMediaPath(const char* path, Diagnostics& errors) {
  if (!path || !*path) return errors.Set("error: no media path given;\n"), kIssMediaNotOpened;
  // A pipe or a device would block the open (or every read) for good.
  const std::string refused = av::WhyNotOpenable(path);
  if (refused.empty()) return kIssOk;
  return errors.Set("error: couldn't open input stream: %s;\n", refused.c_str()), kIssMediaNotOpened;
}

int OpenMedia(video_state& vs, Reader& reader, VideoDecoder& videoDecoder, MasterClock& clock, const char* path, Diagnostics& errors, const SoundTaker& takeSound) {
  if (const int code = CheckMediaPath(path, errors)) return code;
  if (const int code = OpenPlaybackInput(reader, path, errors)) return code;
  // No playback runs while a media opens: the locks are uncontended.
  auto input = reader.Hold();
  AVFormatContext* opening = input->get();
  av::InputWatch& watch = reader.Watch();
  auto video = videoDecoder.Hold();
  vs.live_input = opening->iformat && IsLiveInputFormat(opening->iformat->name);
  std::string soundProblem;
  av::CodecContext soundDecoder;
  AVCodecContext* decoder = nullptr;
  const int chosen = ChooseStreams(vs, opening, &decoder, &soundDecoder, errors, &soundProblem);
  video->decoder.reset(decoder);
  if (decoder) {
    vs.video_size_known = true;
    vs.video_width = decoder->width;
    vs.video_height = decoder->height;
  }
  if (chosen != kIssOk) return chosen;
  if (!PictureIsUsable(decoder)) {
    const char* format = av_get_pix_fmt_name(decoder->pix_fmt);
    return errors.Set("error: the video's picture cannot be shown: %d x %d, format %s;\n", decoder->width,
                      decoder->height, format ? format : "unknown"),
           kIssFailed;
  }
  if (const int code =
          SkipDamagedHead(opening, vs.video_stream, decoder, soundDecoder.get(), path, watch.stop_check(), errors)) {
    return code;
  }
  if (vs.audio_stream && takeSound(std::move(soundDecoder), vs.audio_stream) != kIssOk) {
    soundProblem = "its converter cannot be made";
    vs.audio_stream = nullptr;
    vs.audio_stream_index = -1;
  }
  clock.Reset(vs.audio_stream ? vs.audio_stream->time_base : av_d2q(0.001, 9000));
  decoder->pkt_timebase = clock.time_base();  // video packets are queued in the clock time base
  ComputeDuration(vs, opening);

  video->picture.reset(av_frame_alloc());
  if (!video->picture || !vs.ring.Alloc(decoder->width, decoder->height)) {
    return errors.Set("error: fail to fill image arrays;\n"), kIssFailed;
  }
  video->scaler.reset(sws_getContext(decoder->width, decoder->height, decoder->pix_fmt, decoder->width,
                                     decoder->height, kRingPixelFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!video->scaler) return errors.Set("error: on createing converter context for video;\n"), kIssFailed;
  if (!soundProblem.empty()) {
    // Opened all the same: the note stays in the error text for the host.
    errors.SetAndPrint("caution: the sound track cannot be played (%s); playing the picture without sound;\n",
                       soundProblem.c_str());
  }
  return kIssOk;
}

void ReleaseMedia(video_state& vs, Reader& reader, VideoDecoder& decoder) {
  vs.audio_queue.Flush();
  vs.video_queue.Flush();
  decoder.Release();
  reader.Release();
  vs.ring.Release();
  vs.audio_stream = vs.video_stream = nullptr;
  vs.audio_stream_index = vs.video_stream_index = -1;
  vs.video_size_known = false;
  vs.video_width = vs.video_height = 0;
  vs.live_input = false;
}

int ProbeMedia(const char* path, int* width, int* height, Diagnostics* why, const av::InputWatch::StopCheck& stop) {
  Diagnostics ignored;
  Diagnostics& errors = why ? *why : ignored;
  if (CheckMediaPath(path, errors) != kIssOk) return 1;
  av::InputWatch watch(stop);
  av::Input input;
  std::string reason;
  if (av::OpenWatchedInput(path, watch, &input, &reason) < 0) {
    errors.Set("error: couldn't open input stream: %s;\n", reason.c_str());
    return 1;
  }
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* par = input->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      *width = par->width;
      *height = par->height;
      break;
    }
  }
  return 0;
}

}  // namespace domeview
