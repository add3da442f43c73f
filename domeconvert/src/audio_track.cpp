/*
 * Carries one source audio stream into the output file in one of two ways. When the output
 * container accepts the source codec, packets are copied with shifted timestamps. Otherwise they
 * are decoded, resampled to planar float and encoded to AAC. Open must come first and picks the
 * path, SetRange sets the source-time window, Put is fed every source packet, and Finish empties
 * whatever is still buffered. On the converting path samples go decoder, Resample, FIFO, Encode in
 * encoder-sized frames, Drain, then OutputFile::Write, with next_pts_ counting samples so the
 * encoded frames are timed without gaps.
 */
#include "audio_track.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace domeconvert {
namespace {

// Fixed AAC rate handed to the encoder, whatever the source's own rate.
constexpr int64_t kAacBitRate = 128000;  // bit/s
// A copied packet further than this ahead of the one before is taken for a
// damaged timestamp.
constexpr int64_t kMaxSoundLeapUs = 5 * AV_TIME_BASE;

}  // namespace

AudioTrack::AudioTrack() = default;
AudioTrack::~AudioTrack() = default;

// avformat_query_codec answers 1 only when the container can hold the codec, so 0 or a negative
// "unknown" both lead to converting. The output stream is added before the branch, so both paths
// fill the same stream; on false, `error` says why.
bool AudioTrack::Open(AVStream* source, OutputFile& output, std::string* error) {
  source_ = source;
  output_ = &output;
  const AVCodecParameters* in = source->codecpar;
  copy_ = avformat_query_codec(output.context()->oformat, in->codec_id, FF_COMPLIANCE_NORMAL) == 1;
  stream_ = output.AddStream(error);
  if (!stream_) return false;
  if (!copy_) return OpenConverter(error);
  if (avcodec_parameters_copy(stream_->codecpar, in) < 0) return *error = "cannot copy the sound's parameters", false;
  // A zero tag lets the muxer choose the tag its own container uses rather than keep the source
  // container's.
  stream_->codecpar->codec_tag = 0;
  stream_->time_base = source->time_base;
  return true;
}

bool AudioTrack::OpenConverter(std::string* error) {
  const AVCodec* decoder = avcodec_find_decoder(source_->codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!decoder) return *error = "no decoder for the sound of the source", false;
  if (!encoder) return *error = "no AAC encoder", false;
  decoder_.reset(avcodec_alloc_context3(decoder));
  encoder_.reset(avcodec_alloc_context3(encoder));
  if (!decoder_ || !encoder_) return *error = "out of memory", false;
  if (avcodec_parameters_to_context(decoder_.get(), source_->codecpar) < 0 ||
      avcodec_open2(decoder_.get(), decoder, nullptr) < 0)
    return *error = "cannot open the sound decoder", false;
  AVCodecContext* enc = encoder_.get();
  enc->sample_fmt = AV_SAMPLE_FMT_FLTP;  // the native AAC encoder's only format
  // Falls back to 48000 when the decoder has not learned a rate from the parameters.
  enc->sample_rate = decoder_->sample_rate > 0 ? decoder_->sample_rate : 48000;
  // A layout of unspecified order is replaced by the default layout for its channel count, at
  // least one channel.
  if (decoder_->ch_layout.nb_channels > 0 && decoder_->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(&enc->ch_layout, &decoder_->ch_layout);
  else
    av_channel_layout_default(&enc->ch_layout, std::max(1, decoder_->ch_layout.nb_channels));
  enc->bit_rate = kAacBitRate;
  // One tick per sample, so next_pts_ can advance by the sample count of each frame.
  enc->time_base = {1, enc->sample_rate};
  // The muxer wants the codec setup in the stream parameters rather than in the packets.
  if (output_->context()->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code = avcodec_open2(enc, encoder, nullptr);
  if (code < 0) return *error = "cannot open the AAC encoder: " + AvErrorText(code), false;
  // Copied after avcodec_open2 so the extradata and frame size the encoder set reach the stream.
  avcodec_parameters_from_context(stream_->codecpar, enc);
  stream_->time_base = enc->time_base;
  SwrContext* resampler = nullptr;
  code = swr_alloc_set_opts2(&resampler, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &decoder_->ch_layout,
                             decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
  // Taken into the owner before the checks, so a failed init still frees the context.
  resampler_.reset(resampler);
  if (code < 0 || swr_init(resampler) < 0) return *error = "cannot convert the sound", false;
  // Sized for two encoder frames at first; av_audio_fifo_write enlarges it when more arrives.
  fifo_.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, enc->frame_size * 2));
  frame_.reset(av_frame_alloc());
  chunk_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!fifo_ || !frame_ || !chunk_ || !packet_) return *error = "out of memory", false;
  return true;
}

// E.g. origin 2 s at 1/48000 gives origin_ 96000; an end at or before the start makes end_ equal
// origin_, the open-ended mark.
void AudioTrack::SetRange(int64_t origin_us, int64_t end_us) {
  origin_ = av_rescale_q(origin_us, AV_TIME_BASE_Q, source_->time_base);
  end_ = end_us > origin_us ? av_rescale_q(end_us, AV_TIME_BASE_Q, source_->time_base) : origin_;
}

bool AudioTrack::Put(AVPacket* packet, std::string* error) {
  const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  // Only a packet ending at or before the start is dropped; one straddling the start is kept.
  // "after" applies only to a closed range.
  const bool before = pts != AV_NOPTS_VALUE && pts + packet->duration <= origin_;
  const bool after = pts != AV_NOPTS_VALUE && end_ > origin_ && pts >= end_;
  if (before || after) return av_packet_unref(packet), true;
  // The converting path takes its timing from next_pts_, so only the range check comes before
  // decoding.
  if (!copy_) return Decode(packet, error);
  if (!FollowsInTime(packet)) return av_packet_unref(packet), true;
  // Shift by the range's start; the muxer moves the whole file on when the
  // first packet begins before zero, the pictures with it.
  if (packet->pts != AV_NOPTS_VALUE) packet->pts -= origin_;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts -= origin_;
  av_packet_rescale_ts(packet, source_->time_base, stream_->time_base);
  packet->stream_index = stream_->index;
  // The byte position in the source means nothing in the output file.
  packet->pos = -1;
  // A damaged packet (an ADTS header the muxer's filter cannot read, say)
  // costs a gap in the sound, not the conversion.
  return output_->WriteCopied(packet, error);
}

// Damaged timestamps (a transport stream's, say) may go back or leap far
// ahead. The muxer refuses a time that goes back, which would fail the
// whole conversion, and after a leap every sound packet would go back. Such
// a packet is left out: a gap in the sound rather than a failed file.
bool AudioTrack::FollowsInTime(const AVPacket* packet) {
  // Decoding time is what the muxer needs to rise, so it is preferred over pts.
  const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  if (dts == AV_NOPTS_VALUE) return true;  // the muxer times it from the one before
  if (last_copied_dts_ != AV_NOPTS_VALUE) {
    const int64_t max_leap = av_rescale_q(kMaxSoundLeapUs, AV_TIME_BASE_Q, source_->time_base);
    // Equal times are refused too. E.g. at 1/90000 with the last kept dts at 90000: 90000 is
    // dropped, 600000 is dropped (510000 ahead, over 450000), 93000 is kept.
    if (dts <= last_copied_dts_ || dts - last_copied_dts_ > max_leap) return false;
  }
  // Only a kept packet moves the mark, so after a dropped leap the next packet is measured against
  // the last kept one.
  last_copied_dts_ = dts;
  return true;
}

bool AudioTrack::Decode(AVPacket* packet, std::string* error) {
  // Set once, from the first timed packet, relative to the range start: pts 96480 with origin
  // 96000, both at 1/48000, gives 480.
  if (next_pts_ == AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE)
    next_pts_ = av_rescale_q(packet->pts - origin_, source_->time_base, encoder_->time_base);
  // A damaged packet costs a gap in the sound, not the conversion.
  if (avcodec_send_packet(decoder_.get(), packet) < 0) return av_packet_unref(packet), true;
  av_packet_unref(packet);
  // Takes every frame the decoder has ready; each goes into the FIFO, and full encoder frames are
  // encoded at once.
  while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
    const bool ok = Resample(frame_.get(), error);
    av_frame_unref(frame_.get());
    if (!ok || !Encode(false, error)) return false;
  }
  return true;
}

bool AudioTrack::Resample(const AVFrame* frame, std::string* error) {
  // An upper bound for the output of this input plus what the resampler holds; with no frame it
  // asks for the held samples only, as Finish does.
  const int room = swr_get_out_samples(resampler_.get(), frame ? frame->nb_samples : 0);
  if (room <= 0) return true;
  chunk_->format = encoder_->sample_fmt;
  chunk_->nb_samples = room;
  av_channel_layout_copy(&chunk_->ch_layout, &encoder_->ch_layout);
  if (av_frame_get_buffer(chunk_.get(), 0) < 0) return *error = "out of memory", false;
  const int converted = swr_convert(resampler_.get(), chunk_->data, room, frame ? (const uint8_t**)frame->extended_data : nullptr,
                                    frame ? frame->nb_samples : 0);
  // swr_convert may give fewer than `room`; only the samples it gave are queued.
  bool ok = converted >= 0 && av_audio_fifo_write(fifo_.get(), (void**)chunk_->data, converted) >= 0;
  av_frame_unref(chunk_.get());
  if (!ok) *error = "cannot convert the sound";
  return ok;
}

bool AudioTrack::Encode(bool flush, std::string* error) {
  // 1024 stands in when the encoder reports no fixed frame size.
  const int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
  // Without flush only whole frames leave: 2500 queued samples at 1024 give two frames and leave
  // 452, which Finish sends as a short third frame.
  while (av_audio_fifo_size(fifo_.get()) >= size || (flush && av_audio_fifo_size(fifo_.get()) > 0)) {
    chunk_->format = encoder_->sample_fmt;
    chunk_->nb_samples = std::min(size, av_audio_fifo_size(fifo_.get()));
    chunk_->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&chunk_->ch_layout, &encoder_->ch_layout);
    if (av_frame_get_buffer(chunk_.get(), 0) < 0) return *error = "out of memory", false;
    av_audio_fifo_read(fifo_.get(), (void**)chunk_->data, chunk_->nb_samples);
    chunk_->pts = next_pts_ == AV_NOPTS_VALUE ? 0 : next_pts_;
    // E.g. pts 480 with 1024 samples sets the next frame's pts to 1504.
    next_pts_ = chunk_->pts + chunk_->nb_samples;
    const int code = avcodec_send_frame(encoder_.get(), chunk_.get());
    av_frame_unref(chunk_.get());
    if (code < 0) return *error = "cannot encode the sound: " + AvErrorText(code), false;
    if (!Drain(error)) return false;
  }
  return true;
}

bool AudioTrack::Drain(std::string* error) {
  while (avcodec_receive_packet(encoder_.get(), packet_.get()) >= 0) {
    // The muxer may have changed the stream's time base when writing its header.
    av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    if (!output_->Write(packet_.get(), error)) return false;
  }
  return true;
}

// Order matters: the decoder is emptied first, then the resampler's held samples, then the FIFO
// with its short last frame, and only then the encoder's end signal. The copy path holds nothing.
bool AudioTrack::Finish(std::string* error) {
  if (copy_) return true;
  avcodec_send_packet(decoder_.get(), nullptr);
  while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
    const bool ok = Resample(frame_.get(), error);
    av_frame_unref(frame_.get());
    if (!ok) return false;
  }
  if (!Resample(nullptr, error) || !Encode(true, error)) return false;
  // The null frame puts the encoder in draining mode, so Drain returns its remaining delayed
  // packets.
  avcodec_send_frame(encoder_.get(), nullptr);
  return Drain(error);
}

}  // namespace domeconvert
