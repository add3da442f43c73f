#pragma once
// What the converter tests share: recordings and lens files made once per
// run beside the test program, a record with its texts, the converter
// driven to its end, and the pictures and sound of an output read back.

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "domeconvert/domeconvert.h"

namespace converttest {

// A folder beside the test program for files the tests make.
std::string ScratchPath(const std::string& name);

// A fisheye recording of the synthetic scene (made once per run) and the
// calibration file of its lens.
std::string Recording(const std::string& name, int width, int height, double seconds, bool audio = true);
std::string LensFile(int width, int height);
// The same with the drive's GPS in a 'gps ' index (MP4).
std::string GpsRecording(const std::string& name, int width, int height, double seconds);

struct ConverterDeleter {
  void operator()(ISS_Domeconvert* c) const { DestroyDomeconvert(c); }
};
using Converter = std::unique_ptr<ISS_Domeconvert, ConverterDeleter>;

// A ConvertParams record that owns its texts.
class Params {
 public:
  Params(const std::string& source, const std::string& calibration, const std::string& output, int width,
         int height);
  ConvertParams* get() { return &params_; }
  ConvertParams* operator->() { return &params_; }
  // Adds a viewport (rectangle in output pixels, lower-left origin).
  void AddView(int mode, float pitch, float yaw, float roll, int x, int y, int w, int h, float zoom = 0);

 private:
  std::vector<char> source_, calibration_, output_;
  ConvertParams params_{};
};

// Prepare with the calibration dump kept off the test output.
int Prepare(ISS_Domeconvert& converter, ConvertParams* params);

// Prepare, Convert over the whole source, wait for the end, Finish. Empty,
// or the step that failed with the converter's text.
std::string ConvertAll(Params& params);

// Calls `picture` for each decoded picture of a file's first video stream
// (index, presentation time in seconds, frame) until it returns false.
bool ForEachPicture(const std::string& path,
                    const std::function<bool(int index, double seconds, const AVFrame* frame)>& picture);

// The picture of index `wanted` as RGB, rows from the top, converted with
// the player's limited-range BT.601 matrix; empty when there is none.
std::vector<uint8_t> PictureRgb(const std::string& path, int wanted, int* width, int* height);

// The first audio stream decoded to mono float samples, with its rate and
// the presentation time of the first sample.
struct Sound {
  std::vector<float> samples;
  int rate = 0;
  double start_seconds = 0;
};
Sound DecodeSound(const std::string& path);

// The time the tone of the sound changes from that of source second
// `second` - 1 to that of `second`, looked for from 0.3 s before `near`;
// -1 when it does not.
double ToneChange(const Sound& sound, int second, double near);

// Files in a folder whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix);

}  // namespace converttest
