#pragma once
// The command line of `domeconvert` and the conversion record it makes for
// each input: the arrangements are the player's layouts on the output
// picture, with the player's default angles for the camera's face.

#include <array>
#include <string>
#include <vector>

#include "domeconvert/domeconvert.h"

namespace domeconvert_cli {

struct Options {
  std::vector<std::string> inputs;
  std::string output;  // file or folder; empty: "<input>_out.mp4"
  int width = 1280, height = 768;
  std::string arrangement = "single";  // single, wide, two, four, cylinder
  int mode = -1;                       // draw mode of every view; -1: the arrangement's
  std::string face = "up";             // up, down, left, right: the default angles
  std::vector<std::array<float, 3>> angles;  // per view, or one for all
  float zoom = 0;                            // 0: the mode's default
  std::string calibration;
  ConvertTime from{}, to{};  // to zero: the end
  int bitrate = 10240;       // kbit/s
  std::string preset = "veryfast";
  int jobs = 0;  // threads; 0: one per processor
  bool overwrite = false;
  bool caption = false;  // burn in date, time, speed and place
  std::string units;     // "km/h" or "mph"; empty: the user's

  bool help = false;
  bool version = false;
};

// Parses argv; false with `error` set on a bad option.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
std::string UsageText();

// Seconds or "[HH:]MM:SS[.mmm]" into a time; false when it is not one.
bool ParseTime(const std::string& text, ConvertTime* time);

// The player's number of the camera's face.
int FaceNumber(const Options& options);

// Where the output of `input` goes.
std::string OutputPathFor(const Options& options, const std::string& input);
// Where the output of each input goes, one per input. Two inputs of the
// same name (a/clip.mp4 and b/clip.mp4 into one folder) would write one
// file: the later ones get "_2", "_3"... before the extension, and
// `renamed` says so for each.
std::vector<std::string> OutputPathsFor(const Options& options, std::vector<std::string>* renamed);

// The views of the arrangement on the output picture. False with `error`
// when the angles do not fit the arrangement.
struct View {
  int mode;
  float angles[3];
  float zoom;
  int x, y, width, height;
};
bool ArrangeViews(const Options& options, std::vector<View>* views, std::string* error);

}  // namespace domeconvert_cli
