#pragma once
// The conversion record a host builds from its preview: the output size
// and bit rate from the quality item, the preview's face and draw mode, the
// angles and zoom the preview's engine reports, and the preview's viewport
// rectangles scaled from the preview window to the output size.
//
// Pure: the host gathers what its preview shows (ConvertInputs) and gets a
// record whose texts live in the same object.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "domeconvert/domeconvert.h"

namespace domeconvert {

struct QualityItem {
  int width, height, bit_rate;  // output pixels; kbit/s
};
// The items of the quality list, in order.
constexpr std::array<QualityItem, 3> kQualityItems = {{{640, 384, 10240}, {800, 480, 10240}, {1280, 768, 10240}}};

// Two- and four-view layouts look down by this much more in the output
// than in the preview, degrees.
constexpr float kEvenLayoutPitchDrop = 18.0f;

struct PreviewView {
  float pitch = 0, yaw = 0, roll = 0;  // degrees, as the engine reports them
  float zoom = 0;                      // the engine's zoom of the viewport
  int x = 0, y = 0, width = 0, height = 0;  // preview-window pixels, as given to the engine
};

struct ConvertInputs {
  std::string source_path;       // system code page (UTF-8)
  std::string calibration_path;  // the one beside the source, or the default
  std::string output_path;
  int quality_item = 1;  // index into kQualityItems
  int face = 0;          // 0 up, 1 down, 2 left
  int draw_mode = 2;     // the preview's, for every viewport
  int preview_width = 0, preview_height = 0;  // the preview window
  // Angles and zoom are only known while the preview's engine plays;
  // otherwise they stay zero in the record.
  bool engine_playing = false;
  std::vector<PreviewView> views;  // one per viewport in use, 1..4
  // The span to convert, milliseconds of the source; a `to_ms` of 0 means
  // to the end.
  int64_t from_ms = 0, to_ms = 0;
};

// A span's ends as the converter takes them.
ConvertTime ConvertTimeOf(int64_t ms);
// "[hh:]mm:ss[.mmm]" or plain seconds ("75", "75.5") into milliseconds;
// false when it is not a time. Minutes and seconds after a colon stay
// below 60, so that "1:75" is refused rather than read as 2:15.
bool ParseClipTime(const std::string& text, int64_t* ms);
// "mm:ss.mmm", or "h:mm:ss.mmm" from an hour on.
std::string ClipTimeText(int64_t ms);

// The output the dialog proposes for a source: the source's name without
// its extension, followed by "_out.mp4", in the source's folder. Only a dot
// in the file name counts, so a dotted folder name never moves the output
// elsewhere.
std::string OutputPathForSource(const std::string& source);

// A ConvertParams record with its three texts; it does not move, so the
// record's pointers stay valid as long as the object lives.
class ConvertRequest {
 public:
  ConvertRequest(const ConvertRequest&) = delete;
  ConvertRequest& operator=(const ConvertRequest&) = delete;

  // Null with `error` set when an input does not fit the record: an empty
  // or too long path, a quality item or viewport count out of range, a
  // preview window without size, or a span that ends before it starts.
  static std::unique_ptr<ConvertRequest> Build(const ConvertInputs& inputs, std::string* error);

  ConvertParams* params() { return &params_; }
  const ConvertParams& record() const { return params_; }
  // The span Convert is called with; an end of zero means to the end.
  ConvertTime start() const { return start_; }
  ConvertTime end() const { return end_; }

 private:
  ConvertRequest() = default;

  char source_[kConvertPathChars] = {};
  char calibration_[kConvertPathChars] = {};
  char output_[kConvertOutputPathChars] = {};
  ConvertParams params_{};
  ConvertTime start_{}, end_{};
};

}  // namespace domeconvert
