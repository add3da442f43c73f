#include "transcoder.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "audio_track.h"
#include "gps/track_export.h"
#include "continuous_time.h"
#include "output_file.h"

namespace domeconvert {
namespace {

constexpr uint8_t kBlackLuma = 16, kBlackChroma = 128;  // limited-range black
constexpr int64_t kOpenEnded = std::numeric_limits<int64_t>::max();
constexpr int64_t kLengthGrainUs = 1000;  // GetLength gives whole milliseconds
// Bilinear taps read two samples each way, also from the half-size chroma.
constexpr int kMinPicture = 4;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A pipe or a device would block the open, or every read, for good; a
// folder gives only a puzzling error later. Network addresses are left to
// the media library.
bool CheckSourcePath(const std::string& source, std::string* error) {
  if (source.find("://") != std::string::npos && source.rfind("file:", 0) != 0) return true;
  struct stat info;
  if (stat(source.c_str(), &info) != 0)
    return *error = "cannot open \"" + source + "\": " + std::strerror(errno), false;
  if (!S_ISREG(info.st_mode)) return *error = "\"" + source + "\" is not a regular file", false;
  return true;
}

bool CheckOutputPath(const std::string& source, const std::string& output, std::string* error) {
  if (output.empty()) return *error = "no output file given", false;
  if (output == source || SameFile(source, output))
    return *error = "the output \"" + output + "\" is the source itself", false;
  // Only a regular file is ever replaced: the finished file is renamed over
  // the output, which would put a file in place of a pipe or a device node.
  struct stat info;
  if (stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return *error = "the output \"" + output + "\" is a folder", false;
  if (stat(output.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return *error = "the output \"" + output + "\" exists and is not a regular file (a pipe, device or socket)", false;
  const std::string folder = FolderOf(output);
  if (access(folder.c_str(), W_OK) != 0) return *error = "cannot write into the folder \"" + folder + "\"", false;
  return true;
}

bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

int DefaultThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Everything one Run owns; released in reverse order when it ends.
struct Transcoder::Session {
  explicit Session(int threads) : workers(threads) {}
  OutputFile output;
  av::CodecContext encoder;
  AVStream* video_stream = nullptr;
  std::unique_ptr<AudioTrack> audio;
  RowWorkers workers;
  PlaneRemap planes[3];
  int built_width = 0, built_height = 0, built_strides[3] = {0, 0, 0};
  av::Frame decoded, converted, picture;
  av::Packet packet;
  av::Scaler scaler;
  int64_t origin = 0, end = kOpenEnded;  // source video time base
  int64_t last_pts = AV_NOPTS_VALUE;
  ContinuousTime time;  // packets' times, mended across jumps back
  bool reached_end = false;
  int64_t base_us = 0;  // the source's start time
  std::unique_ptr<CaptionPainter> caption;
};

Transcoder::Transcoder() = default;
Transcoder::~Transcoder() = default;

bool Transcoder::Open(const TranscodeSettings& settings, std::string* error) {
  settings_ = settings;
  if (!CheckSourcePath(settings.source_path, error)) return false;
  AVFormatContext* context = nullptr;
  int code = avformat_open_input(&context, settings.source_path.c_str(), nullptr, nullptr);
  if (code < 0) return *error = "cannot open \"" + settings.source_path + "\": " + AvErrorText(code), false;
  input_.reset(context);
  code = avformat_find_stream_info(context, nullptr);
  if (code < 0) return *error = "cannot read the streams of \"" + settings.source_path + "\": " + AvErrorText(code), false;
  video_index_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video_index_ < 0) return *error = "\"" + settings.source_path + "\" holds no picture", false;
  audio_index_ = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, video_index_, nullptr, 0);
  const AVStream* video = context->streams[video_index_];
  duration_us_ = context->duration != AV_NOPTS_VALUE ? context->duration
               : video->duration != AV_NOPTS_VALUE ? av_rescale_q(video->duration, video->time_base, AV_TIME_BASE_Q)
                                                   : 0;
  if (!CheckOutputPath(settings.source_path, settings.output_path, error)) return false;
  if (!OpenVideoDecoder(error)) return false;
  settings_.projection.picture_width = video->codecpar->width;
  settings_.projection.picture_height = video->codecpar->height;
  if (settings_.projection.picture_width < kMinPicture || settings_.projection.picture_height < kMinPicture)
    return *error = "the picture of \"" + settings.source_path + "\" is too small", false;
  if (!BuildSourceMap(settings_.projection, &map_, error)) return false;
  gps_.Load(settings.source_path);
  return true;
}

bool Transcoder::OpenVideoDecoder(std::string* error) {
  const AVCodecParameters* parameters = input_->streams[video_index_]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return *error = "no decoder for the picture of \"" + settings_.source_path + "\"", false;
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), parameters) < 0) return *error = "out of memory", false;
  decoder_->thread_count = settings_.threads > 0 ? settings_.threads : 0;
  decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  const int code = avcodec_open2(decoder_.get(), codec, nullptr);
  if (code < 0) return *error = "cannot open the picture decoder: " + AvErrorText(code), false;
  return true;
}

namespace {

bool OpenEncoder(const TranscodeSettings& settings, const AVStream* source, OutputFile& output,
                 av::CodecContext& encoder, AVStream** stream, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return *error = "no H.264 encoder (libx264)", false;
  encoder.reset(avcodec_alloc_context3(codec));
  if (!encoder) return *error = "out of memory", false;
  AVCodecContext* enc = encoder.get();
  enc->width = settings.projection.output_width;
  enc->height = settings.projection.output_height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = source->time_base;
  enc->framerate = av_guess_frame_rate(nullptr, const_cast<AVStream*>(source), nullptr);
  enc->bit_rate = int64_t(settings.bit_rate_kbps) * 1000;
  enc->thread_count = settings.threads > 0 ? settings.threads : 0;
  // The pictures are limited-range BT.601, as the player's shader reads them.
  enc->color_range = AVCOL_RANGE_MPEG;
  enc->colorspace = AVCOL_SPC_SMPTE170M;
  if (output.context()->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (av_opt_set(enc->priv_data, "preset", settings.preset.c_str(), 0) < 0)
    return *error = "unknown x264 preset \"" + settings.preset + "\"", false;
  const int code = avcodec_open2(enc, codec, nullptr);
  if (code < 0) return *error = "cannot open the H.264 encoder: " + AvErrorText(code), false;
  *stream = output.AddStream(error);
  if (!*stream) return false;
  avcodec_parameters_from_context((*stream)->codecpar, enc);
  (*stream)->time_base = enc->time_base;
  return true;
}

// The encoder's packets into the file.
bool DrainEncoder(AVCodecContext* encoder, AVStream* stream, OutputFile& output, AVPacket* packet, std::string* error) {
  for (;;) {
    const int code = avcodec_receive_packet(encoder, packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return *error = "cannot encode a picture: " + AvErrorText(code), false;
    // Sources without picture durations (Matroska, for one) would end the
    // file at the last picture's start, which the player then never shows.
    if (packet->duration <= 0 && encoder->framerate.num > 0 && encoder->framerate.den > 0)
      packet->duration = av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base);
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (!output.Write(packet, error)) return false;
  }
}

// A decoded picture as three 4:2:0 planes, converted when it is not.
const AVFrame* AsPlanar420(const AVFrame* frame, av::Scaler& scaler, av::Frame& converted, std::string* error) {
  if (IsPlanar420(frame->format)) return frame;
  scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr));
  if (!scaler) return *error = "cannot convert the decoded picture", nullptr;
  if (!converted || converted->width != frame->width || converted->height != frame->height) {
    converted.reset(av_frame_alloc());
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = frame->width;
    converted->height = frame->height;
    if (av_frame_get_buffer(converted.get(), 0) < 0) return *error = "out of memory", nullptr;
  }
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
  return converted.get();
}

}  // namespace

bool Transcoder::Run(int64_t start_us, int64_t end_us, const std::atomic<bool>& stop, TranscodeProgress* progress,
                     std::string* error) {
  error->clear();
  Session s(settings_.threads > 0 ? settings_.threads : DefaultThreads());
  if (!StartSession(s, start_us, end_us, progress, error)) return false;
  if (!ConvertPictures(s, stop, progress, error) || stop) return false;
  if (progress->frames == 0) return *error = "no picture of \"" + settings_.source_path + "\" could be decoded", false;
  avcodec_send_frame(s.encoder.get(), nullptr);
  if (!DrainEncoder(s.encoder.get(), s.video_stream, s.output, s.packet.get(), error)) return false;
  if (s.audio && !s.audio->Finish(error)) return false;
  if (!CommitWithGps(s, start_us, progress->range_us, error)) return false;
  progress->done_us = progress->range_us.load();
  return true;
}

// The GPX file first (written whole or not at all), then the output with
// its 'gps ' index; a GPX file whose clip could not be finished goes again.
bool Transcoder::CommitWithGps(Session& s, int64_t start_us, int64_t length_us, std::string* error) {
  const ClipGps clip = gps_.ForSpan(start_us, length_us);
  const std::string gpx = GpxPathFor(settings_.output_path);
  // A span without a single fix has no track to hand on.
  const bool with_gpx = std::any_of(clip.records.begin(), clip.records.end(),
                                    [](const gps::GpsRecord& r) { return r.Status == 'A' || r.Status == 'a'; });
  if (with_gpx) {
    const size_t slash = settings_.output_path.find_last_of('/');
    const std::string name = slash == std::string::npos ? settings_.output_path : settings_.output_path.substr(slash + 1);
    std::string why;
    if (!gps::ExportTrackGpx(gpx, clip.records, name, &why))
      return *error = "cannot write the GPS track \"" + gpx + "\": " + why, false;
  }
  const auto add_index = [&](const std::string& temporary, std::string* why) {
    return clip.blocks.empty() || gps::AddGpsIndex(temporary, clip.blocks, why);
  };
  if (s.output.Commit(error, add_index)) return true;
  if (with_gpx) std::remove(gpx.c_str());
  return false;
}

// The output with its streams and header, the range in the source's time
// bases, and the read position at the range's start.
bool Transcoder::StartSession(Session& s, int64_t start_us, int64_t end_us, TranscodeProgress* progress,
                              std::string* error) {
  AVStream* source = input_->streams[video_index_];
  if (!s.output.Create(settings_.output_path, error)) return false;
  if (!OpenEncoder(settings_, source, s.output, s.encoder, &s.video_stream, error)) return false;
  const int64_t base_us = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
  s.base_us = base_us;
  if (settings_.caption)
    s.caption = std::make_unique<CaptionPainter>(settings_.projection.output_width, settings_.projection.output_height);
  const int64_t origin_us = base_us + std::max<int64_t>(0, start_us);
  // The source's length (GetLength, whole milliseconds) means its end, also
  // when the pictures go on past what the container says: recordings joined
  // end to end are longer than their first part's times tell.
  const bool open_ended = end_us <= start_us || (duration_us_ > 0 && end_us > duration_us_ - kLengthGrainUs);
  s.origin = av_rescale_q(origin_us, AV_TIME_BASE_Q, source->time_base);
  if (!open_ended) s.end = av_rescale_q(base_us + end_us, AV_TIME_BASE_Q, source->time_base);
  progress->range_us = (open_ended ? duration_us_ : end_us) - std::max<int64_t>(0, start_us);
  if (audio_index_ >= 0) {
    s.audio = std::make_unique<AudioTrack>();
    if (!s.audio->Open(input_->streams[audio_index_], s.output, error)) return false;
    s.audio->SetRange(origin_us, open_ended ? 0 : base_us + end_us);
  }
  if (!s.output.Start(error)) return false;
  // A later run of the same source starts over from where the range begins.
  if (start_us > 0 || runs_ > 0) {
    av_seek_frame(input_.get(), -1, origin_us, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder_.get());
  }
  ++runs_;
  s.decoded.reset(av_frame_alloc());
  s.picture.reset(av_frame_alloc());
  s.packet.reset(av_packet_alloc());
  if (!s.decoded || !s.picture || !s.packet) return *error = "out of memory", false;
  s.picture->format = AV_PIX_FMT_YUV420P;
  s.picture->width = settings_.projection.output_width;
  s.picture->height = settings_.projection.output_height;
  if (av_frame_get_buffer(s.picture.get(), 0) < 0) return *error = "out of memory", false;
  return true;
}

// Moves the packet's times on by the offset of the jumps back its stream
// has made (continuous_time.h), in its own time base.
void Transcoder::MendTime(Session& s, AVPacket* packet) const {
  const AVRational base = input_->streams[packet->stream_index]->time_base;
  const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  const int64_t dts_us = dts == AV_NOPTS_VALUE ? ContinuousTime::kUnknown : av_rescale_q(dts, base, AV_TIME_BASE_Q);
  const int64_t offset_us =
      s.time.OffsetFor(packet->stream_index, dts_us, av_rescale_q(packet->duration, base, AV_TIME_BASE_Q));
  if (offset_us == 0) return;
  const int64_t offset = av_rescale_q(offset_us, AV_TIME_BASE_Q, base);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
}

// Reads the source to the range's end: pictures through the decoder into
// ConvertPicture, sound packets to the audio track, both on a timeline
// mended across jumps back. Damaged packets and pictures are skipped;
// `stop` is checked before every packet.
bool Transcoder::ConvertPictures(Session& s, const std::atomic<bool>& stop, TranscodeProgress* progress,
                                 std::string* error) {
  const auto receive_pictures = [&]() {
    while (avcodec_receive_frame(decoder_.get(), s.decoded.get()) >= 0) {
      const bool ok = ConvertPicture(s, *progress, error);
      av_frame_unref(s.decoded.get());
      if (!ok) return false;
    }
    return true;
  };
  av::Packet read(av_packet_alloc());
  if (!read) return *error = "out of memory", false;
  while (!s.reached_end) {
    if (stop) return false;
    const int code = av_read_frame(input_.get(), read.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return *error = "cannot read \"" + settings_.source_path + "\": " + AvErrorText(code), false;
    if (read->stream_index == video_index_ || read->stream_index == audio_index_) MendTime(s, read.get());
    if (read->stream_index == video_index_) {
      avcodec_send_packet(decoder_.get(), read.get());
      av_packet_unref(read.get());
      if (!receive_pictures()) return false;
    } else if (s.audio && read->stream_index == audio_index_) {
      if (!s.audio->Put(read.get(), error)) return false;
    } else {
      av_packet_unref(read.get());
    }
  }
  if (s.reached_end) return true;
  avcodec_send_packet(decoder_.get(), nullptr);  // the pictures the decoder still holds
  return receive_pictures();
}

bool Transcoder::ConvertPicture(Session& s, TranscodeProgress& progress, std::string* error) {
  const AVStream* source = input_->streams[video_index_];
  AVFrame* frame = s.decoded.get();
  ++progress.decoded;
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE)
    pts = s.last_pts == AV_NOPTS_VALUE ? s.origin
                                       : s.last_pts + std::max<int64_t>(1, frame->pkt_duration);
  // The encoder needs rising times: a picture that repeats a time (damaged
  // timestamps) follows the one before rather than being lost.
  if (s.last_pts != AV_NOPTS_VALUE && pts <= s.last_pts) pts = s.last_pts + std::max<int64_t>(1, frame->pkt_duration);
  if (pts < s.origin) return true;
  if (pts >= s.end) return s.reached_end = true, true;
  s.last_pts = pts;
  if (frame->width < kMinPicture || frame->height < kMinPicture) return true;  // a damaged picture
  const AVFrame* planar = AsPlanar420(frame, s.scaler, s.converted, error);
  if (!planar) return false;
  PrepareTaps(s, planar);
  if (av_frame_make_writable(s.picture.get()) < 0) return *error = "out of memory", false;
  AVFrame* out = s.picture.get();
  const int rows = out->height, chroma_rows = s.planes[1].rows();
  s.workers.Run(rows, [&](int first, int last) {
    s.planes[0].Run(planar->data[0], out->data[0], out->linesize[0], first, last);
    const int c0 = int(int64_t(first) * chroma_rows / rows), c1 = int(int64_t(last) * chroma_rows / rows);
    s.planes[1].Run(planar->data[1], out->data[1], out->linesize[1], c0, c1);
    s.planes[2].Run(planar->data[2], out->data[2], out->linesize[2], c0, c1);
  });
  PaintCaption(s, pts, out);
  out->pts = pts - s.origin;
  const int code = avcodec_send_frame(s.encoder.get(), out);
  if (code < 0) return *error = "cannot encode a picture: " + AvErrorText(code), false;
  if (!DrainEncoder(s.encoder.get(), s.video_stream, s.output, s.packet.get(), error)) return false;
  progress.done_us = av_rescale_q(out->pts, source->time_base, AV_TIME_BASE_Q);
  ++progress.frames;
  return true;
}

// The record of the picture's second of the source, when there is one.
void Transcoder::PaintCaption(Session& s, int64_t pts, AVFrame* out) const {
  if (!s.caption) return;
  const int64_t us = av_rescale_q(pts, input_->streams[video_index_]->time_base, AV_TIME_BASE_Q) - s.base_us;
  gps::GpsRecord record{};
  if (us < 0 || gps_.track().GetGpsRecord(uint32_t(us / AV_TIME_BASE), &record) != 0) return;
  s.caption->Paint(CaptionText(record, settings_.caption_style), out);
}

// The taps follow the decoded picture's size and row strides, which a
// stream may change.
void Transcoder::PrepareTaps(Session& s, const AVFrame* picture) {
  if (picture->width == s.built_width && picture->height == s.built_height &&
      std::equal(s.built_strides, s.built_strides + 3, picture->linesize))
    return;
  s.built_width = picture->width;
  s.built_height = picture->height;
  std::copy(picture->linesize, picture->linesize + 3, s.built_strides);
  s.planes[0].Build(map_, 1, picture->width, picture->height, picture->linesize[0], kBlackLuma);
  for (int i = 1; i < 3; ++i)
    s.planes[i].Build(map_, 2, picture->width / 2, picture->height / 2, picture->linesize[i], kBlackChroma);
}

}  // namespace domeconvert
