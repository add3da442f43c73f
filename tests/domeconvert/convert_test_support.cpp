/*
 * Makes the scratch files the converter tests share and reads outputs back through FFmpeg.
 * Recordings are written once per path per run, as a static map remembers; lens files are written
 * once per size, while absent. Both go to the scratch folder. Params copies its texts into buffers
 * it owns and points its ConvertParams record at them. Decoder opens a file's best stream of one
 * kind and hands each decoded frame to a callback, draining the codec at end of file.
 * ForEachPicture, PictureRgb and DecodeSound are built on it, and ToneChange searches the samples
 * DecodeSound returns.
 */
#include "convert_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "avhandles/av_handles.h"
#include "platform/paths.h"
#include "samplegen/recording.h"
#include "samplegen/sample_set.h"

namespace converttest {
namespace {

// The encoders' statistics would bury the test output.
const int kQuietMediaLibrary = (av_log_set_level(AV_LOG_ERROR), 0);

}  // namespace

std::string ScratchPath(const std::string& name) {
  const std::string folder = platform::ProgramFolder() + "scratch/";
  // create_directories does nothing when the folder already exists, so every call can make it and
  // callers can write to the returned path at once.
  std::filesystem::create_directories(folder);
  return folder + name;
}

namespace {

std::string MakeRecording(const std::string& name, int width, int height, double seconds, bool audio,
                          samplegen::GpsCarrier gps) {
  // Keyed by full path. A second call with the same name returns the first file, even if its size,
  // length or sound were asked differently. A failed write is stored as false, so the next call
  // tries again.
  static std::map<std::string, bool> made;
  const std::string path = ScratchPath(name);
  if (made[path]) return path;
  samplegen::RecordingSpec spec;
  spec.path = path;
  spec.width = width;
  spec.height = height;
  // The frame count comes from the length and the spec's frame rate, rounded: 2.5 s at 30 fps
  // gives 75.
  spec.frames = static_cast<int>(std::lround(seconds * spec.fps));
  spec.audio = audio;
  spec.gps = gps;
  std::string error;
  made[path] = samplegen::WriteRecording(spec, &error);
  // An empty path on failure; the tests check for it with ASSERT_FALSE(...empty()).
  return made[path] ? path : "";
}

}  // namespace

std::string Recording(const std::string& name, int width, int height, double seconds, bool audio) {
  return MakeRecording(name, width, height, seconds, audio, samplegen::GpsCarrier::kNone);
}

std::string GpsRecording(const std::string& name, int width, int height, double seconds) {
  return MakeRecording(name, width, height, seconds, true, samplegen::GpsCarrier::kMp4Box);
}

std::string LensFile(int width, int height) {
  const std::string path = ScratchPath("lens_" + std::to_string(width) + "x" + std::to_string(height) + ".inf");
  // Written only when absent, so a lens file already in the scratch folder is used as it is.
  if (!std::filesystem::exists(path)) samplegen::WriteLensCalibration(path, width, height);
  return path;
}

namespace {

// Returns a zero-filled buffer of `size` chars holding at most size - 1 chars of the text. It
// always ends in a terminator, and a longer text is cut short. `size` must be nonzero.
std::vector<char> Text(const std::string& text, size_t size) {
  std::vector<char> out(size, '\0');
  std::memcpy(out.data(), text.data(), std::min(text.size(), size - 1));
  return out;
}

}  // namespace

// The record points into the three owned buffers. A copy of this object would keep pointers into
// the original's buffers, so the record is valid only through the object that built it.
Params::Params(const std::string& source, const std::string& calibration, const std::string& output, int width,
               int height)
    : source_(Text(source, kConvertPathChars)),
      calibration_(Text(calibration, kConvertPathChars)),
      output_(Text(output, kConvertOutputPathChars)) {
  params_.source_path = source_.data();
  params_.calibration_path = calibration_.data();
  params_.output_path = output_.data();
  params_.bit_rate = 10240;
  params_.output_width = width;
  params_.output_height = height;
}

void Params::AddView(int mode, float pitch, float yaw, float roll, int x, int y, int w, int h, float zoom) {
  // Takes the next slot by post-increment: the first call fills index 0 and leaves viewport_count
  // at 1. Callers keep within the size of the record's arrays.
  const int i = params_.viewport_count++;
  params_.draw_mode[i] = mode;
  params_.pitch[i] = pitch;
  params_.yaw[i] = yaw;
  params_.roll[i] = roll;
  params_.zoom[i] = zoom;
  params_.x[i] = x;
  params_.y[i] = y;
  params_.width[i] = w;
  params_.height[i] = h;
}

int Prepare(ISS_Domeconvert& converter, ConvertParams* params) {
  // Prepare's standard output is captured and thrown away. CaptureStdout has to be paired with
  // GetCapturedStdout, or capture stays on for the tests that follow.
  testing::internal::CaptureStdout();
  const int code = converter.Prepare(params);
  testing::internal::GetCapturedStdout();
  return code;
}

std::string ConvertAll(Params& params) {
  // The Converter handle destroys the object on every return. The first nonzero code stops the
  // sequence and is reported with the step's name and the converter's text.
  Converter converter(CreateDomeconvert());
  if (Prepare(*converter, params.get()) != 0) return std::string("Prepare: ") + converter->GetErrorText();
  ConvertTime length{};
  converter->GetLength(&length);
  // Converts from 0 to the length GetLength filled in, so the whole source is converted.
  if (converter->Convert({0, 0, 0}, length) != 0) return std::string("Convert: ") + converter->GetErrorText();
  while (converter->IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Finish is called only after IsBusy goes false, polled every 50 ms, so it ends a run that
  // completed rather than stopping one.
  if (converter->Finish() != 0) return std::string("Finish: ") + converter->GetErrorText();
  return "";
}

namespace {

// Owns the demuxer and decoder of one stream of a file. `stream` stays -1 until
// av_find_best_stream picks one. Open returns false at the first step that fails.
struct Decoder {
  av::Input input;
  av::CodecContext codec;
  int stream = -1;
  bool Open(const std::string& path, AVMediaType type) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
    input.reset(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return false;
    stream = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    const AVCodecParameters* parameters = context->streams[stream]->codecpar;
    codec.reset(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    return codec && avcodec_parameters_to_context(codec.get(), parameters) >= 0 &&
           avcodec_open2(codec.get(), nullptr, nullptr) >= 0;
  }
  // Every decoded frame of the stream, until `frame` returns false.
  void Run(const std::function<bool(const AVFrame*)>& frame) {
    av::Packet packet(av_packet_alloc());
    av::Frame decoded(av_frame_alloc());
    // `draining` is set once reading has ended and the decoder has been sent the null flush
    // packet. `more` goes false when the callback asks to stop.
    bool more = true, draining = false;
    while (more) {
      if (!draining) {
        if (av_read_frame(input.get(), packet.get()) < 0) {
          draining = true;
          avcodec_send_packet(codec.get(), nullptr);
        } else if (packet->stream_index == stream) {
          avcodec_send_packet(codec.get(), packet.get());
          av_packet_unref(packet.get());
        } else {
          // Packets of other streams are dropped, and the loop reads on without asking the decoder
          // for frames.
          av_packet_unref(packet.get());
          continue;
        }
      }
      int code;
      // Pulls every frame the packets so far have yielded. EAGAIN ends this inner loop until the
      // next packet, and the `more` test stops delivery after the callback says no.
      while ((code = avcodec_receive_frame(codec.get(), decoded.get())) >= 0 && more) {
        more = frame(decoded.get());
        av_frame_unref(decoded.get());
      }
      // AVERROR_EOF ends the loop only after the flush. Before it, the outer loop goes on reading
      // packets.
      if (draining && code == AVERROR_EOF) break;
    }
  }
};

// Maps 0..1 to 0..255 with rounding and clamps what falls outside: 1.02 gives 260, clamped to 255,
// and -0.01 gives -3, clamped to 0.
uint8_t ToByte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L)); }

}  // namespace

bool ForEachPicture(const std::string& path,
                    const std::function<bool(int index, double seconds, const AVFrame* frame)>& picture) {
  Decoder decoder;
  if (!decoder.Open(path, AVMEDIA_TYPE_VIDEO)) return false;
  // Times come from best_effort_timestamp in the stream's time base: 1536 ticks of a 1/15360 base
  // give 0.1 s. `index` counts decoded pictures from 0.
  const AVRational time_base = decoder.input->streams[decoder.stream]->time_base;
  int index = 0;
  decoder.Run([&](const AVFrame* frame) {
    return picture(index++, double(frame->best_effort_timestamp) * av_q2d(time_base), frame);
  });
  // True once the stream has opened, whether or not any picture decoded or the callback stopped
  // early.
  return true;
}

std::vector<uint8_t> PictureRgb(const std::string& path, int wanted, int* width, int* height) {
  std::vector<uint8_t> rgb;
  ForEachPicture(path, [&](int index, double, const AVFrame* f) {
    // Skips the pictures before `wanted`, converts that one and returns false to stop. When the
    // file has fewer pictures, rgb stays empty and the width and height are left untouched.
    if (index < wanted) return true;
    *width = f->width;
    *height = f->height;
    rgb.resize(size_t(f->width) * f->height * 3);
    // The shader's conversion, chroma upsampled bilinearly as the
    // renderer samples its half-size textures.
    const auto chroma = [&](int plane, int x, int y) {
      // Assumes 4:2:0 chroma planes of half width and height. Output pixel x has its centre at (x
      // + 0.5) / 2 - 0.5 in chroma samples. x = 0 maps to -0.25, which is clamped to 0, and x = 3
      // maps to 1.25, a quarter of the way from sample 1 to sample 2.
      const int cw = f->width / 2, ch = f->height / 2;
      const double cx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, cw - 1.0), cy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, ch - 1.0);
      // At the right and bottom edges, x1 and y1 repeat the last sample.
      const int x0 = int(cx), y0 = int(cy), x1 = std::min(x0 + 1, cw - 1), y1 = std::min(y0 + 1, ch - 1);
      const double fx = cx - x0, fy = cy - y0;
      const auto at = [&](int px, int py) { return double(f->data[plane][py * f->linesize[plane] + px]); };
      return ((at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy) /
             255.0;
    };
    for (int y = 0; y < f->height; ++y)
      for (int x = 0; x < f->width; ++x) {
        // Limited range: luma is offset by 16/255 and scaled by 1.164, and chroma is centred on
        // 0.5. A luma of 235 gives about 1.0, which is white.
        const double Y = f->data[0][y * f->linesize[0] + x] / 255.0 - 16.0 / 255.0;
        const double U = chroma(1, x, y) - 0.5, V = chroma(2, x, y) - 0.5;
        uint8_t* p = &rgb[(size_t(y) * f->width + x) * 3];
        p[0] = ToByte(1.164 * Y + 1.596 * V);
        p[1] = ToByte(1.164 * Y - 0.392 * U - 0.813 * V);
        p[2] = ToByte(1.164 * Y + 2.017 * U);
      }
    return false;
  });
  return rgb;
}

Sound DecodeSound(const std::string& path) {
  Sound sound;
  Decoder decoder;
  if (!decoder.Open(path, AVMEDIA_TYPE_AUDIO)) return sound;
  const AVRational time_base = decoder.input->streams[decoder.stream]->time_base;
  // The rate comes from the codec context. When Open fails, the Sound keeps rate 0, and callers
  // test for that before dividing by it.
  sound.rate = decoder.codec->sample_rate;
  bool first = true;
  decoder.Run([&](const AVFrame* f) {
    // start_seconds is taken from the first frame only, and only if that frame has a pts.
    // Otherwise it stays 0.
    if (first && f->pts != AV_NOPTS_VALUE) sound.start_seconds = double(f->pts) * av_q2d(time_base);
    first = false;
    // The first channel is enough: the tone is the same on both.
    for (int i = 0; i < f->nb_samples; ++i) {
      float value = 0;
      // Only channel 0 is read. Planar formats read from its own plane, and interleaved ones step
      // over nb_channels values per sample. Any other format pushes zeros.
      if (f->format == AV_SAMPLE_FMT_FLTP) value = reinterpret_cast<const float*>(f->extended_data[0])[i];
      else if (f->format == AV_SAMPLE_FMT_S16P) value = reinterpret_cast<const int16_t*>(f->extended_data[0])[i] / 32768.0f;
      else if (f->format == AV_SAMPLE_FMT_S16)
        value = reinterpret_cast<const int16_t*>(f->data[0])[i * f->ch_layout.nb_channels] / 32768.0f;
      else if (f->format == AV_SAMPLE_FMT_FLT)
        value = reinterpret_cast<const float*>(f->data[0])[i * f->ch_layout.nb_channels];
      sound.samples.push_back(value);
    }
    return true;
  });
  return sound;
}

// The time the tone of the sound changes from that of source second
// `second` - 1 to that of `second`, looked for from 0.3 s before `near`:
// the middle of the first 20 ms window (tones 100 Hz apart are two
// frequency steps apart in it) in which the new tone is the louder.
double ToneChange(const Sound& sound, int second, double near) {
  const double before = samplegen::ToneFrequency(second - 1), after = samplegen::ToneFrequency(second);
  // The window is a fiftieth of the rate: 960 samples at 48000 Hz.
  const int window = sound.rate / 50;
  // The power of one frequency over a window is the squared magnitude of a single DFT bin, cut
  // short at the end of the samples.
  const auto power = [&](size_t first, double frequency) {
    double re = 0, im = 0;
    for (int i = 0; i < window && first + i < sound.samples.size(); ++i) {
      const double phase = 2 * M_PI * frequency * double(i) / sound.rate;
      re += sound.samples[first + i] * std::cos(phase);
      im += sound.samples[first + i] * std::sin(phase);
    }
    return re * re + im * im;
  };
  // The first sample examined lies 0.3 s before `near`, counted from the sound's own start, and
  // never below 0.
  const size_t from = size_t(std::max(0.0, near - sound.start_seconds - 0.3) * sound.rate);
  // Steps by a twentieth of a window, which is 1 ms. Returns the middle of the first window where
  // the new tone outweighs the old one, or -1 when the search reaches the end.
  for (size_t first = from; first + window < sound.samples.size(); first += window / 20)
    if (power(first, after) > power(first, before))
      return sound.start_seconds + double(first + window / 2) / sound.rate;
  return -1;
}

std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 is a prefix test. Names are bare file names without the folder, in
    // directory order.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace converttest
